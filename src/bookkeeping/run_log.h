// The run log, the program's only report in words: one block of lines per
// run, appended to the file at LogFile_Path. Lines end in CR LF.
#pragma once

#include <cstdint>

#include "dos/text_file.h"
#include "screen/step_markers.h"
#include "text/bounded_string.h"

namespace zelpor {

enum class MessageOutcome {
  kNormalDone,
  kNormalShiftedDone,
  kComplexDone,
  kComplexShiftedDone,
  kProcessingFailed,
  kMessageDeleted,
  kTearlineNotFound,
  kAlreadyRewritten,  // an earlier run rewrote it; it is not counted again
  // Put back from the undo log:
  kInterruptedRewritePutBack,  // a run that stopped left it half written
  kRewriteUndone,
  kChangedSinceLeftAlone,  // --undo found it changed after the run
  kNotItsRecordsLeftAlone,  // the entry names records that are not the message's last ones now
};

// "Sun, Jan 5, 1992": no fill in the day or the year.
String20 DateText(const LocalTime& now);
// "09:05:07": always eight characters.
String20 TimeText(const LocalTime& now);

inline constexpr char kLogHeader[] = "Zelpor v1.07/t Log Initialized at ";

// Sees each line of a run's block between its begin and end lines, as the
// log gets it (the preview shows them as they come).
class LogLineWatcher {
 public:
  virtual void LogLine(const std::string& line) = 0;

 protected:
  ~LogLineWatcher() = default;
};

class RunLog {
 public:
  explicit RunLog(DosFiles& dos) : dos_(dos), file_(dos) {}

  // Opens or creates the log. A new log gets its header line; every run gets
  // the separator and the begin line.
  void OpenRunLog(Text path, StepMarkers& markers);
  void WriteLogLine(Text text);
  void WriteMessageLine(std::int16_t message_number, std::uint8_t board_number, Text board_name,
                        MessageOutcome outcome);
  void WriteEndLine(std::uint16_t entry_count);
  void CloseRunLog();
  // The clock's reading for the begin line.
  const LocalTime& begin() const { return begin_; }
  void Watch(LogLineWatcher* watcher) { watcher_ = watcher; }

 private:
  void EndCheckedLine();
  // The prefix, then the date, " @ " and the time, both from one reading of
  // the clock, so that a stamp taken at midnight names one moment.
  LocalTime WriteStamp(Text prefix);

  DosFiles& dos_;
  TextFile file_;
  LocalTime begin_;
  LogLineWatcher* watcher_ = nullptr;
};

}  // namespace zelpor
