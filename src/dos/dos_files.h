// What stands in for the DOS file services: the host, the name rules over it
// and the stop on a failed file operation, which the file objects share.
#pragma once

#include "dos/dos_names.h"
#include "dos/error_stop.h"
#include "host/host.h"
#include "host/host_path.h"

#include <string>

namespace zelpor {

class DosFiles : public DosNames, public ErrorStop {
 public:
  explicit DosFiles(Host& host) : DosNames(host), ErrorStop(host), host_(host) {}

  Host& host() { return host_; }

  // The existence test as the run uses it: a lookup that fails (rather than
  // finding nothing) stops the run.
  bool FileExists(Text name, CodeLocation where = CodeLocation::Here()) {
    int failure = 0;
    const bool found = DosNames::ExistsWithFailure(name, &failure);
    if (failure != 0) StopOn(failure, "look up", name.ToString(), "", where);
    return found;
  }
  // Removes a file that is there; a failure stops the run.
  void RemoveFile(Text name, CodeLocation where = CodeLocation::Here()) {
    std::string path;
    if (!FileExists(name, where) || Resolve(name, &path) != 0) return;
    const int error = host_.Remove(path);
    if (error != 0) StopOn(dos_error::FromErrno(error, dos_error::Direction::kWrite), "remove", name.ToString(), path, where);
    NoteRemoved(path);
  }

  // Removes what this run made under a name of its own before it stops:
  // never fails and never stops the run.
  void RemoveLeftover(Text name) noexcept {
    try {
      std::string path;
      if (Resolve(name, &path) != 0 || host_.Remove(path) != 0) return;
      NoteRemoved(path);
    } catch (...) {
      // The next run clears the name.
    }
  }

  // Gives the file of one name the other name, in one step; a file of the
  // second name (in any case) is replaced. A failure stops the run.
  void RenameFile(Text from, Text to, CodeLocation where = CodeLocation::Here()) {
    std::string from_path;
    std::string to_path;
    int error = Resolve(from, &from_path);
    if (error == 0) error = Resolve(to, &to_path);
    if (error != 0) StopOn(error, "rename", from.ToString(), from_path, where);
    error = host_.Rename(from_path, to_path);
    if (error != 0)
      StopOn(dos_error::FromErrno(error, dos_error::Direction::kWrite), "rename", from.ToString(), from_path, where);
    NoteRemoved(from_path);
    NoteMade(to_path);
  }
  // Returns once the entries of the directory that holds the named file are
  // on the disk: a file made, renamed or removed there stays so.
  void SyncDirectoryOf(Text name, CodeLocation where = CodeLocation::Here()) {
    std::string path;
    int error = Resolve(name, &path);
    if (error != 0) StopOn(error, "sync the directory of", name.ToString(), path, where);
    const std::string directory = DirectoryOfPath(path);
    error = host_.SyncDirectory(directory);
    if (error != 0)
      StopOn(dos_error::FromErrno(error, dos_error::Direction::kWrite), "sync the directory of", name.ToString(),
             directory, where);
  }

  FileIdentity Identify(Text name, CodeLocation where = CodeLocation::Here()) {
    int failure = 0;
    FileIdentity identity = DosNames::IdentifyWithFailure(name, &failure);
    if (failure != 0) StopOn(failure, "look up", name.ToString(), "", where);
    return identity;
  }

 private:
  Host& host_;
};

}  // namespace zelpor
