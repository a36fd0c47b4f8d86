// Runs a piece of code that may stop the run and answers the stop's number,
// or 0 when it did not stop.
#pragma once

#include <functional>

#include "dos/dos_files.h"

namespace zelpor::testing {

inline int StopNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunStop& stop) {
    return stop.exit_status;
  }
  return 0;
}

}  // namespace zelpor::testing
