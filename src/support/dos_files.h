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

 private:
  Host& host_;
};

}  // namespace zelpor
