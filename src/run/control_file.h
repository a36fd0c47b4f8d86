// ZELPOR.CTL, in the current directory: the four settings.
//
// Each line is tested for the four keys in a fixed order. A key is found
// anywhere in the line, case-sensitively; its value is the rest of the line
// after it, without leading and trailing blanks. The line is cut at each found
// key, so a later key is looked for only in what follows. Only the first 80
// characters of a line are seen, and the last line that names a key wins.
#pragma once

#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "screen/step_markers.h"
#include "text/bounded_string.h"

namespace zelpor {

struct RunSettings {
  String80 quickbbs_path;   // ends in "\" whenever a line set it
  String80 logfile_path;    // "ZELPOR.LOG" when no line set it
  String80 find_string;
  String80 replace_string;
};

// A file of the base: QuickBBS_Path followed directly by its name, cut to 80.
inline String80 BaseFileName(const RunSettings& settings, const char* file_name) {
  return String80(Concat(settings.quickbbs_path, Text(file_name)));
}

inline constexpr char kControlFileName[] = "ZELPOR.CTL";
inline constexpr char kDefaultLogFile[] = "ZELPOR.LOG";

// The keys a line sets, as bits.
inline constexpr int kSetsQuickBbsPath = 1;
inline constexpr int kSetsLogFilePath = 2;
inline constexpr int kSetsFindString = 4;
inline constexpr int kSetsReplaceString = 8;

// Answers which keys the line set.
int ParseControlLine(String80 line, RunSettings& settings);

// ZELPOR.CTL line by line as the run read it, for the preview: what the run
// saw of each line, what it did not see, and the keys the line set.
struct ControlLine {
  std::string seen;
  std::string cut;
  int keys = 0;
};
struct ControlFileReading {
  bool found = false;
  std::vector<ControlLine> lines;
};

// Reads the control file when it exists and answers whether it did; in every
// case an empty log path becomes the default. With a reading, every line is
// kept in it.
bool ReadControlFile(DosFiles& dos, RunSettings& settings, StepMarkers& markers,
                     ControlFileReading* reading = nullptr);

}  // namespace zelpor
