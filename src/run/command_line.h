// The command: at most two words after the program name.
#pragma once

#include <string>
#include <vector>

#include "screen/step_markers.h"
#include "text/bounded_string.h"

namespace zelpor {

enum class RunMode { kNone, kReport, kReset };

struct Command {
  RunMode mode = RunMode::kNone;
  String30 report_file_name;  // upper-cased; empty unless REPORT had a second word
};

// The words of the command tail. The arguments are joined by blanks and split
// again at every character of code 32 or less, so the DOS rule holds whatever
// the shell did with quotes: no word holds a blank.
std::vector<std::string> CommandWords(const std::vector<std::string>& arguments);

// The words of the tail that the command rules take as no command (one word
// that is neither RESET nor REPORT, two whose first is not REPORT, three or
// more), joined by blanks; empty when the tail is a command or empty.
std::string UnusedCommandWords(const std::vector<std::string>& arguments);
// The report name as REPORT's second word gives it, cut to the 30
// characters the run keeps, where it is longer; else empty.
std::string CutReportName(const std::vector<std::string>& arguments);

// Two words whose first is not REPORT light Process, and the run goes on with
// no command.
Command ReadCommandLine(const std::vector<std::string>& arguments, StepMarkers& markers);

}  // namespace zelpor
