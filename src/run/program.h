// The program from its command line: the options decide between the help,
// the version, the preview and a run (or an undo), here and nowhere below,
// so neither the run nor the preview calls the other.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "screen/display_memory.h"

namespace zelpor {

// The exit status of a command line that names an option Zelpor does not have.
inline constexpr int kUsageErrorStatus = 64;

// Answers the exit status. The observer, when given, sees every store into
// display memory.
int RunZelpor(Host& host, const std::vector<std::string>& arguments, DisplayObserver* observer = nullptr);

}  // namespace zelpor
