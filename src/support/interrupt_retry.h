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

  int Close(int handle) override;

 protected:
  int Pass(const InnerCall& call) override;

 private:
  ProcessClock& breaks_;
};

}  // namespace zelpor
