// The preview's words for the settings and the files: the settings part of
// the preview, and how a name, a value and a file the run would write are
// shown to the sysop.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "run/control_file.h"
#include "text/bounded_string.h"

namespace zelpor {

// The settings part: each key, its value, the line it came from, and what
// about them a sysop would not expect. report_name is the report's name as
// it was typed, or empty.
std::string DescribeSettings(const ControlFileReading& reading, const RunSettings& settings,
                             const std::string& report_name, Host& host, bool utf8);

// A value between quotes, its tabs and other control characters visible,
// the rest in the locale's characters.
std::string Quoted(Text value, bool utf8);
// A name as the run resolves it on Linux, with the spelling of ZELPOR.CTL
// beside it where that is more than the other separator.
std::string ShownName(const std::string& dos, const std::string& resolved, bool utf8);
// Whether the run could open a file there for writing, as the kernel and the
// run's own rules say, asked by an open that writes nothing: empty when it
// could, else why not and the status the run would stop with.
std::string WriteRefusal(Host& host, const std::string& path);
// The size of a file through the host, or false when it cannot be opened.
bool SizeOf(Host& host, const std::string& path, std::uint64_t* size);

}  // namespace zelpor
