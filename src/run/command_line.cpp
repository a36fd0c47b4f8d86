/*
 * Turns the command tail into a mode and a report name. Each reader of the tail splits it through
 * CommandWords, so they agree on the word count, and compares upper-cased words. ReadCommandLine
 * chooses what the run does; UnusedCommandWords and CutReportName only tell what of the tail was
 * no command or was shortened.
 */
#include "run/command_line.h"

namespace zelpor {
namespace {

String30 UpperWord(const std::string& word) {
  String30 text{Text(word)};
  UpperCase(text);
  return text;
}

}  // namespace

std::vector<std::string> CommandWords(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    // The cast keeps bytes above 127 from turning negative where char is signed, which would split
    // a word at each of them.
    if (static_cast<unsigned char>(c) <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string CutReportName(const std::vector<std::string>& arguments) {
  const std::vector<std::string> words = CommandWords(arguments);
  // The length is taken from the word as typed, since a String30 could not show that anything was
  // cut.
  if (words.size() != 2 || words[1].size() <= 30 || !Equals(UpperWord(words[0]), Text("REPORT"))) return "";
  return words[1].substr(0, 30);
}

std::string UnusedCommandWords(const std::vector<std::string>& arguments) {
  const std::vector<std::string> words = CommandWords(arguments);
  if (words.empty()) return "";
  const String30 first = UpperWord(words[0]);
  const bool command = (words.size() == 1 && (Equals(first, Text("RESET")) || Equals(first, Text("REPORT")))) ||
                       (words.size() == 2 && Equals(first, Text("REPORT")));
  if (command) return "";
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

Command ReadCommandLine(const std::vector<std::string>& arguments, StepMarkers& markers) {
  const std::vector<std::string> words = CommandWords(arguments);
  String30 first;
  String30 second;
  // Three or more words leave first empty, so the mode stays kNone and no marker is lit.
  if (words.size() == 2) {
    first = UpperWord(words[0]);
    second = UpperWord(words[1]);
    if (!Equals(first, Text("REPORT"))) {
      markers.LightMarker(PanelMarker::kProcess);
      // Without this "RESET X" would still reset, as the mode is chosen from first alone.
      first = String30();
      second = String30();
    }
  } else if (words.size() == 1) {
    first = UpperWord(words[0]);
  }
  Command command;
  if (Equals(first, Text("RESET"))) {
    command.mode = RunMode::kReset;
  } else if (Equals(first, Text("REPORT"))) {
    command.mode = RunMode::kReport;
  }
  command.report_file_name = second;
  return command;
}

}  // namespace zelpor
