// One start of the program is one run: the panel, the command and the control
// file, the log, the counters, the message base and every listed message, the
// closing lines, exit status 0. A failed file operation stops the run at once
// with its error number; a console break with 255; a fault of the program
// with 70.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "run/options.h"
#include "run/run_observer.h"
#include "screen/display_memory.h"

namespace zelpor {

// The status of a run stopped by a fault of the program.
inline constexpr int kProgramFault = 70;

// One run after its options were read. Warnings from before the run are
// written at once without a panel, else given back with the run's own, to
// follow the panel; a run observer is told what the run does as it does it.
int RunOnce(Host& host, const Options& options, const std::vector<std::string>& arguments,
            DisplayObserver* observer, std::vector<std::string>* warnings, RunObserver* run_observer = nullptr);

}  // namespace zelpor
