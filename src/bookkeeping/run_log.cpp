/*
 * Builds the lines of a run's block and appends them to the log file, ending each one through a
 * shared helper that also checks for I/O errors. A run calls OpenRunLog first, then writes its
 * message lines, then the end line, then closes the log. The begin line's clock reading is kept
 * for later callers. Lines written between the begin and end lines also go to the watcher when one
 * is set, after the file has them.
 */
#include "bookkeeping/run_log.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace zelpor {
namespace {

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Index 0 is January, while LocalTime counts months from 1.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The two parts of a message line that depend on the outcome; the message number, board number and
// board name go between them.
struct OutcomeTexts {
  const char* prefix;
  const char* ending;
};

// The "%" prefix goes with a rewrite that was made, put back or undone, and "!" with a message
// left without one. The tests compare endings byte for byte, final period or none, so keep them as
// they stand.
OutcomeTexts TextsOf(MessageOutcome outcome) {
  switch (outcome) {
    case MessageOutcome::kNormalDone: return {" % MSG #", " * Normal Done."};
    case MessageOutcome::kNormalShiftedDone: return {" % MSG #", " * Normal-Shifted Done"};
    case MessageOutcome::kComplexDone: return {" % MSG #", " * Complex Done."};
    case MessageOutcome::kComplexShiftedDone: return {" % MSG #", " * Complex-Shifted Done."};
    case MessageOutcome::kProcessingFailed: return {" ! MSG #", " * Processing Failed"};
    case MessageOutcome::kMessageDeleted: return {" ! MSG #", " * Message Was Deleted"};
    case MessageOutcome::kTearlineNotFound: return {" ! MSG #", " * Tearline Was Not Found"};
    case MessageOutcome::kAlreadyRewritten: return {" ! MSG #", " * Already Rewritten"};
    case MessageOutcome::kInterruptedRewritePutBack: return {" % MSG #", " * Interrupted Rewrite Put Back"};
    case MessageOutcome::kRewriteUndone: return {" % MSG #", " * Rewrite Undone"};
    case MessageOutcome::kChangedSinceLeftAlone: return {" ! MSG #", " * Changed Since, Left Alone"};
    case MessageOutcome::kNotItsRecordsLeftAlone: return {" ! MSG #", " * Not Its Records Now, Left Alone"};
  }
  // Reached only by a value that is no enumerator. With no default label, a compiler that checks
  // switches over enums can point out a missing case.
  return {" ! MSG #", ""};
}

// Keeps the last two digits of a value that must not be negative: 7 gives "07" and 123 gives "23".
void AppendTwoDigits(String20& text, int value) {
  text.Append(static_cast<std::uint8_t>('0' + value / 10 % 10));
  text.Append(static_cast<std::uint8_t>('0' + value % 10));
}

}  // namespace

String20 DateText(const LocalTime& now) {
  String20 text(kDayNames[now.weekday % 7]);
  text.Append(Text(", "));
  // Month 1 gives 12 % 12 = 0 and month 12 gives 23 % 12 = 11. A month of 0 becomes December
  // instead of reading before the table.
  text.Append(Text(kMonthNames[(now.month + 11) % 12]));
  text.Append(Text(" "));
  text.Append(FromInteger(now.day, 0));
  text.Append(Text(", "));
  text.Append(FromInteger(now.year, 0));
  return text;
}

String20 TimeText(const LocalTime& now) {
  String20 text;
  AppendTwoDigits(text, now.hour);
  text.Append(':');
  AppendTwoDigits(text, now.minute);
  text.Append(':');
  AppendTwoDigits(text, now.second);
  return text;
}

void RunLog::EndCheckedLine() {
  file_.EndLine();
  dos_.CheckIo();
}

// Leaves the line open, so the end line can add its count after the stamp. Both prefixes in use
// are nine characters long, which puts the date at the tenth in either line.
LocalTime RunLog::WriteStamp(Text prefix) {
  const LocalTime now = dos_.host().Now();
  const String20 date = DateText(now);
  const String20 time = TimeText(now);
  file_.Write(prefix);
  file_.Write(date);
  file_.Write(Text(" @ "));
  file_.Write(time);
  return now;
}

// Keeps the reading marker lit from before the file is looked for until the begin line is written.
void RunLog::OpenRunLog(Text path, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kReading);
  file_.Name(path);
  // A log another run made since the test is appended to all the same.
  bool made = false;
  if (dos_.FileExists(path)) {
    file_.OpenAppend();
  } else {
    // True only when this run created the file. If another run made it after the test above, the
    // answer is false and no second header is written.
    made = file_.OpenNewOrAppend();
  }
  if (!made) {
    // The new block starts on a line of its own.
    if (file_.EndsWithinLine()) EndCheckedLine();
  } else {
    // A reading of its own, apart from the begin line's, so the two times can differ when the
    // clock ticks between them.
    const LocalTime now = dos_.host().Now();
    const String20 date = DateText(now);
    const String20 time = TimeText(now);
    file_.Write(Text(kLogHeader));
    file_.Write(time);
    file_.Write(Text(" on "));
    file_.Write(date);
    EndCheckedLine();
  }
  file_.Write(Text("---------------------------------------------------------------------"));
  EndCheckedLine();
  begin_ = WriteStamp(Text("*Begin > "));
  EndCheckedLine();
  markers.ClearMarker(PanelMarker::kReading);
}

// The watcher gets the text without its line end, and only after the file's line was ended and
// checked.
void RunLog::WriteLogLine(Text text) {
  file_.Write(text);
  EndCheckedLine();
  if (watcher_ != nullptr) watcher_->LogLine(text.ToString());
}

void RunLog::WriteMessageLine(std::int16_t message_number, std::uint8_t board_number, Text board_name,
                              MessageOutcome outcome) {
  // One line, for the file and for whoever watches the log, made without
  // the heap: a run writes one for every listed message.
  const OutcomeTexts texts = TextsOf(outcome);
  char line[192];
  std::size_t length = 0;
  const auto append = [&](std::string_view part) {
    // Cuts each part to the room left in the buffer, so an overlong line loses its end instead of
    // running past 192 bytes. Once the buffer is full, later parts come out empty.
    part = part.substr(0, sizeof line - length);
    if (part.empty()) return;  // an empty board name has no bytes to copy
    std::memcpy(line + length, part.data(), part.size());
    length += part.size();
  };
  const auto append_number = [&](int value) {
    // The longest number is -32768, six characters. to_chars writes no closing zero, so the length
    // comes from the pointer it returns.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  };
  append(texts.prefix);
  append_number(message_number);
  append(", Board #");
  append_number(board_number);
  append(" * ");
  append(std::string_view(reinterpret_cast<const char*>(board_name.Data()), static_cast<std::size_t>(board_name.Length())));
  append(texts.ending);
  const std::string_view whole(line, length);
  file_.Write(Text(whole));
  EndCheckedLine();
  // The view points into the local buffer, so the watcher is handed a string; that string is made
  // only when someone watches.
  if (watcher_ != nullptr) watcher_->LogLine(std::string(whole));
}

// Not passed to the watcher, and the stamp's reading is dropped, so begin() still answers the
// start of the run.
void RunLog::WriteEndLine(std::uint16_t entry_count) {
  WriteStamp(Text("*End   > "));
  file_.Write(Text(" Processed "));
  file_.WriteInteger(entry_count, 0);
  file_.Write(Text(" Messages"));
  EndCheckedLine();
}

void RunLog::CloseRunLog() { file_.Close(); }

}  // namespace zelpor
