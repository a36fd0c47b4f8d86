/*
 * Passes a close on once and answers an interrupted one as done.
 */
#include "host/interrupt_retry.h"

#include <cerrno>

namespace zelpor {

int InterruptRetry::Close(int handle) {
  const int error = inner_.Close(handle);
  return error == EINTR ? 0 : error;
}

}  // namespace zelpor
