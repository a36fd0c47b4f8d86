/*
 * Fills RunSettings from the control file. ReadControlFile hands each line to ParseControlLine,
 * where TakeKey shortens one working copy key after key and what is left becomes the value.
 * Settings that no line names stay as the caller gave them, apart from an empty log path.
 */
#include "run/control_file.h"

#include "dos/text_file.h"

namespace zelpor {
namespace {

String80 TrimBlanks(Text text) {
  int first = 1;
  int last = text.Length();
  while (first <= last && text.At(first) == ' ') ++first;
  while (last >= first && text.At(last) == ' ') --last;
  // Positions count from 1: "  ab " gives first 3 and last 4, so two characters from offset 2. All
  // blanks leave first one past last, a length of 0.
  return String80(Text(text.Data() + first - 1, last - first + 1));
}

// Cuts the line down to what follows the key and answers whether it was there.
bool TakeKey(String80& line, Text key) {
  const int position = Find(key, line);
  if (position == 0) return false;
  Erase(line, 1, static_cast<std::int16_t>(position + key.Length() - 1));
  return true;
}

}  // namespace

int ParseControlLine(String80 line, RunSettings& settings) {
  int set = 0;
  // A value runs to the line's end, later keys included: "QuickBBS_Path a Find_String b" sets the
  // path to "a Find_String b\" and the find string to "b".
  if (TakeKey(line, Text("QuickBBS_Path"))) {
    String80 value = TrimBlanks(line);
    // BaseFileName puts no separator before the name, so the path must bring its own; an empty
    // value becomes "\" alone.
    if (value.Empty() || value.At(value.Length()) != '\\') value.Append('\\');
    settings.quickbbs_path = value;
    set |= kSetsQuickBbsPath;
  }
  if (TakeKey(line, Text("LogFile_Path"))) {
    settings.logfile_path = TrimBlanks(line);
    set |= kSetsLogFilePath;
  }
  if (TakeKey(line, Text("Find_String"))) {
    settings.find_string = TrimBlanks(line);
    set |= kSetsFindString;
  }
  if (TakeKey(line, Text("Replace_String"))) {
    settings.replace_string = TrimBlanks(line);
    set |= kSetsReplaceString;
  }
  return set;
}

bool ReadControlFile(DosFiles& dos, RunSettings& settings, StepMarkers& markers, ControlFileReading* reading) {
  const bool found = dos.FileExists(Text(kControlFileName));
  if (found) {
    TextFile file(dos);
    file.Name(Text(kControlFileName));
    file.OpenRead();
    markers.LightMarker(PanelMarker::kReading);
    std::string cut;
    while (!file.AtEnd()) {
      String80 line;
      file.ReadLine(line, reading != nullptr ? &cut : nullptr);
      const int keys = ParseControlLine(line, settings);
      if (reading != nullptr) reading->lines.push_back({line.ToString(), cut, keys});
    }
    markers.ClearMarker(PanelMarker::kReading);
    file.Close();
  }
  if (settings.logfile_path.Empty()) settings.logfile_path = Text(kDefaultLogFile);
  if (reading != nullptr) reading->found = found;
  return found;
}

}  // namespace zelpor
