// What stands in for the DOS file services: the host, the name rules over it
// and the stop on a failed file operation, which the file objects share.
#pragma once

#include "support/dos_names.h"
#include "support/error_stop.h"
#include "support/host.h"

namespace zelpor {

class DosFiles : public DosNames, public ErrorStop {
 public:
  explicit DosFiles(Host& host) : DosNames(host), ErrorStop(host), host_(host) {}

  Host& host() { return host_; }

  // The existence test as the run uses it: a lookup that fails (rather than
  // finding nothing) stops the run.
  bool FileExists(Text name, CodeLocation where = CodeLocation::Here()) {
    int failure = 0;
    const bool found = DosNames::FileExists(name, &failure);
    if (failure != 0) StopOn(failure, "look up", name.ToString(), "", where);
    return found;
  }
  FileIdentity Identify(Text name, CodeLocation where = CodeLocation::Here()) {
    int failure = 0;
    FileIdentity identity = DosNames::Identify(name, &failure);
    if (failure != 0) StopOn(failure, "look up", name.ToString(), "", where);
    return identity;
  }

 private:
  Host& host_;
};

}  // namespace zelpor
