/*
 * Repeats an inner call for as long as it is merely interrupted.
 */
#include "support/interrupt_retry.h"

#include <cerrno>

namespace zelpor {

int InterruptRetry::Pass(const InnerCall& call) {
  for (int interruptions = 1;; ++interruptions) {
    const int error = call();
    if (error != EINTR) return error;
    if (breaks_.BreakPending()) return EINTR;
    // Counted after the call, so 16 interruptions mean 16 calls in all.
    if (interruptions == kMaxInterruptions) return EIO;
  }
}

int InterruptRetry::Close(int handle) {
  const int error = inner_.Close(handle);
  return error == EINTR ? 0 : error;
}

}  // namespace zelpor
