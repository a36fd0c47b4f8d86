// What a completed run tells the sysop on standard error when it cannot have
// done what was wanted: a good night, and a night with no echomail, print
// nothing at all, so cron sends no mail.
#pragma once

#include <string>
#include <vector>

#include "run/run_context.h"

namespace zelpor {

// One line each, "zelpor: warning: ...\n".
// The current directory is asked of the host only for a warning that names it.
std::vector<std::string> CompletedRunWarnings(const RunRequest& request, const BaseFiles& files,
                                              const OpenedBase& base, const PlanCounts& counts, DosFiles& dos);

}  // namespace zelpor
