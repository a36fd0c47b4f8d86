// The preview, --dry-run: what tonight's run would do, written to standard
// output once the run has let go of the base, with nothing written anywhere
// else. It runs the real run
// over a host that keeps every write in memory and watches it: the settings
// as the run took them (and what about them a sysop would not expect), the
// base, each line the log would get with the closing lines before and after
// each rewrite, where the run would stop, and a summary. It ends with the
// status the run would end with.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "run/control_file.h"
#include "run/options.h"

namespace zelpor {

// The warnings from before the run are shown with what it writes on
// standard error.
int RunPreview(Host& host, const Options& options, const std::vector<std::string>& arguments,
               std::vector<std::string> warnings);

}  // namespace zelpor
