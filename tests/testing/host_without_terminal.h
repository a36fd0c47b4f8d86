// The real host with no terminal: a fuzzer or a benchmark run from a shell
// draws no panel on it.
#pragma once

#include "host/host.h"

namespace zelpor::testing {

class HostWithoutTerminal : public PosixHost {
 public:
  using PosixHost::PosixHost;
  bool OpenTerminal() override { return false; }
};

}  // namespace zelpor::testing
