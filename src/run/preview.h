// The preview, --dry-run: what tonight's run would do, written to standard
// output, with nothing written anywhere else. It runs the real run over a
// host that keeps every write in memory, then shows the settings as the run
// took them (and what about them a sysop would not expect), the base, one
// line per listed message as the log would have it with the closing lines
// before and after each rewrite, and a summary. It ends with the status the
// run would end with.
#pragma once

#include <string>
#include <vector>

#include "run/control_file.h"
#include "run/options.h"
#include "support/host.h"

namespace zelpor {

int RunPreview(Host& host, const Options& options, const std::vector<std::string>& arguments);

// The settings part of the preview: each key, its value, the line it came
// from, and the warnings. lines are ZELPOR.CTL's lines as the run reads them,
// uncut; report_name is the command's report file name as typed. *settings
// gets the settings as the run takes them.
std::string DescribeSettings(const std::vector<std::string>& lines, const std::string& report_name,
                             Host& host, RunSettings* settings);

}  // namespace zelpor
