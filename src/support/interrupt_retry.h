// Files that try an interrupted call again, a bounded number of times,
// unless a console break interrupted it.
//
// A signal other than a break (one the terminal or a debugger sends) may
// interrupt any call; that is no reason to end the run, and a call that is
// interrupted again and again must not keep the run busy for ever either. A
// close is never tried again: the descriptor is released whatever close
// answers, and a second close could release another file's.
#pragma once

#include "support/forwarding_files.h"

namespace zelpor {

class InterruptRetry : public ForwardingFiles {
 public:
  // After this many interruptions in a row a call fails as a device error.
  static constexpr int kMaxInterruptions = 16;

  // breaks tells whether a console break interrupted a call.
  InterruptRetry(FileSystem& inner, ProcessClock& breaks) : ForwardingFiles(inner), breaks_(breaks) {}

  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override;
  int OpenLink(const std::string& path, int* handle) override;
  int ReadLink(int handle, std::string* target) override;
  int Status(const std::string& path, FileStatus* status) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int StatusOfHandle(int handle, FileStatus* status) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override;
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override;
  int FileSize(int handle, std::uint64_t* size) override;
  int Truncate(int handle, std::uint64_t size) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int Sync(int handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& path) override;
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override;
  int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only, int* handle,
                long* holder) override;
  int HoldDirectory(const std::string& path, int* handle) override;

 private:
  template <typename Call>
  int Retry(Call call);

  ProcessClock& breaks_;
};

}  // namespace zelpor
