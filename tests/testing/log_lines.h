// Reading a run log back in a test.
#pragma once

#include <string>
#include <vector>

namespace zelpor::testing {

// The lines of a CR LF text; a last line without an end is kept.
std::vector<std::string> SplitLines(const std::string& text);

// The lines of the log's last block between its begin line and its end line
// (to the end of the log when the block has no end line).
std::vector<std::string> LastBlockBody(const std::string& log);

// The log's last line that starts with prefix, or "".
std::string LastLineStartingWith(const std::string& log, const std::string& prefix);

// A begin or end line's date and time in the form the log writes them.
bool IsBeginLine(const std::string& line);
bool IsEndLine(const std::string& line, int processed);

}  // namespace zelpor::testing
