/*
 * Takes a run log apart for a test. SplitLines cuts the text at each CR LF, and the block and
 * prefix searches work on its output, so they compare lines without their ends. A search for the
 * last match runs over the whole log and lets a later match overwrite an earlier one.
 */
#include "testing/log_lines.h"

#include <regex>

namespace zelpor::testing {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> LastBlockBody(const std::string& log) {
  const std::vector<std::string> lines = SplitLines(log);
  // Without a begin line this stays at lines.size(), so the second loop never starts and the body
  // is empty.
  std::size_t begin = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("*Begin > ", 0) == 0) begin = i;
  }
  std::vector<std::string> body;
  for (std::size_t i = begin + 1; i < lines.size() && lines[i].rfind("*End   > ", 0) != 0; ++i) body.push_back(lines[i]);
  return body;
}

std::string LastLineStartingWith(const std::string& log, const std::string& prefix) {
  std::string found;
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(prefix, 0) == 0) found = line;
  }
  return found;
}

namespace {
// The day has no leading zero: "Jan 5, 2024" matches and "Jan 05, 2024" does not.
const char kDate[] = "(Sun|Mon|Tue|Wed|Thu|Fri|Sat), (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]?, [0-9]{4}";
const char kTime[] = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
}  // namespace

bool IsBeginLine(const std::string& line) {
  return std::regex_match(line, std::regex(std::string("\\*Begin > ") + kDate + " @ " + kTime));
}

// regex_match must cover the whole line, so a count of 1 does not accept "Processed 11 Messages".
bool IsEndLine(const std::string& line, int processed) {
  return std::regex_match(line, std::regex(std::string("\\*End   > ") + kDate + " @ " + kTime + " Processed " +
                                           std::to_string(processed) + " Messages"));
}

}  // namespace zelpor::testing
