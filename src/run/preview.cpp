#include "run/preview.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "journal/run_log.h"
#include "msgbase/message_base.h"
#include "run/base_lock.h"
#include "run/closing_lines.h"
#include "run/command_line.h"
#include "run/control_file.h"
#include "run/run_driver.h"
#include "support/composed_host.h"
#include "support/cp437.h"
#include "support/dos_files.h"
#include "support/host_path.h"
#include "support/overlay_host.h"

namespace zelpor {
namespace {

// The size of a file through the host, or false when it cannot be opened.
bool SizeOf(Host& host, const std::string& path, std::uint64_t* size) {
  int handle = -1;
  if (DosNames(host).OpenPath(path, Host::OpenMode::kRead, &handle) != 0) return false;
  const bool known = host.FileSize(handle, size) == 0;
  host.Close(handle);
  return known;
}

// A value between quotes, its tabs and other control characters visible,
// the rest in the locale's characters.
std::string Quoted(Text value, bool utf8) {
  std::string quoted(1, '"');
  for (char c : value.ToString()) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 32 || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      quoted += code;
    } else {
      quoted += Cp437ForPerson(std::string_view(&c, 1), utf8);
    }
  }
  quoted += '"';
  return quoted;
}

// Whether the text holds a character as UTF-8 writes it (two bytes and
// more), as an editor on Linux saves "é": a DOS reader sees other characters.
bool HoldsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                               : 0;
    if (length == 0 || at + length > text.size()) continue;
    bool whole = true;
    for (std::size_t k = 1; k < length; ++k) whole = whole && (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
    if (whole) return true;
  }
  return false;
}

// The key a line holds in another case, which the run does not take: keys
// are found exactly as written.
std::string KeyInOtherCase(const std::string& line, const char* const* keys, int count) {
  std::string folded = line;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int k = 0; k < count; ++k) {
    std::string key = keys[k];
    std::string folded_key = key;
    for (char& c : folded_key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = folded.find(folded_key);
    if (at != std::string::npos && line.compare(at, key.size(), key) != 0) return line.substr(at, key.size());
  }
  return "";
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

// The text of a message's records from first up to before end, read back
// from end until it holds the closing lines the preview shows (enough line
// ends), or from first.
std::string TextBefore(MessageTexts& texts, int first, int end) {
  std::string text;
  for (int record = end - 1; record >= first; --record) {
    TextBlock block;
    texts.ReadRecord(static_cast<std::uint16_t>(record), block);
    text.insert(0, block.ToString());
    if (std::count(text.begin(), text.end(), '\r') > 5) break;
  }
  return text;
}

// "1 is", "2 are".
std::string Are(int count) { return std::to_string(count) + (count == 1 ? " is" : " are"); }

// A name as the run resolves it on Linux, with the spelling of ZELPOR.CTL
// beside it where that is more than the other separator.
std::string ShownName(const std::string& dos, const std::string& resolved, bool utf8) {
  std::string as_linux = dos;
  for (char& c : as_linux) c = c == '\\' ? '/' : c;
  std::string path = resolved.rfind("./", 0) == 0 ? resolved.substr(2) : resolved;
  while (as_linux.size() > 1 && as_linux.back() == '/') as_linux.pop_back();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return as_linux == path || dos.empty() ? path : path + " (in DOS terms " + Cp437ForPerson(dos, utf8) + ")";
}

// Whether the run could open a file there for writing, as the kernel and the
// run's own rules say, asked by an open that writes nothing: empty when it
// could, else why not and the status the run would stop with.
std::string WriteRefusal(Host& host, const std::string& path) {
  int probe = -1;
  const char* why = nullptr;
  const int refused = DosNames(host).OpenPath(path, Host::OpenMode::kReadWrite, &probe, &why);
  if (refused == 0) {
    host.Close(probe);
    return "";
  }
  return std::string(", ") + (why != nullptr ? why : dos_error::Words(refused)) + ": the run would stop with " +
         std::to_string(refused);
}

constexpr const char* kKeys[] = {"QuickBBS_Path", "LogFile_Path", "Find_String", "Replace_String"};

// What about the lines of ZELPOR.CTL a sysop would not expect; *from_line
// gets the line each key was taken from (0 for none).
std::vector<std::string> LineWarnings(const ControlFileReading& reading, int from_line[4]) {
  std::vector<std::string> warnings;
  for (std::size_t n = 0; n < reading.lines.size(); ++n) {
    const std::string& seen = reading.lines[n].seen;
    const int set = reading.lines[n].keys;
    const std::string where = "line " + std::to_string(n + 1);
    if (!reading.lines[n].cut.empty())
      warnings.push_back(where + " is longer than 80 characters; what follows is not seen: \"" +
                         reading.lines[n].cut + "\"");
    if (set == 0) {
      const std::string other_case = KeyInOtherCase(seen, kKeys, 4);
      if (!other_case.empty())
        warnings.push_back(other_case + " on " + where + " is not a key: keys are case-sensitive");
    }
    for (int key = 0; key < 4; ++key) {
      if ((set & (1 << key)) == 0) continue;
      from_line[key] = static_cast<int>(n + 1);
      const std::size_t at = seen.find(kKeys[key]);
      const std::string before = seen.substr(0, at);
      if (!seen.empty() && seen[0] == ';') {
        warnings.push_back(where + " starts with \";\" but sets " + kKeys[key] +
                           ": there are no comments, so it counts");
      } else if (before.find_first_not_of(' ') != std::string::npos) {
        warnings.push_back(where + " sets " + kKeys[key] + " from inside other text: \"" + before + "\" before it");
      }
      const std::size_t value_at = seen.find_first_not_of(' ', at + std::string(kKeys[key]).size());
      if (value_at != std::string::npos && (seen[value_at] == '=' || seen[value_at] == ':'))
        warnings.push_back(where + ": the value of " + kKeys[key] + " starts with \"" + seen[value_at] +
                           "\", which is part of the value");
    }
  }
  return warnings;
}

// Each key, its value and the line it came from.
std::string ValueLines(const RunSettings& settings, const int from_line[4], bool utf8) {
  std::string shown;
  const String80 unset;
  const String80* values[] = {&settings.quickbbs_path, from_line[1] > 0 ? &settings.logfile_path : &unset,
                              &settings.find_string, &settings.replace_string};
  for (int key = 0; key < 4; ++key) {
    std::string line = "  " + std::string(kKeys[key]);
    line.resize(18, ' ');
    line += Quoted(*values[key], utf8);
    line += from_line[key] > 0 ? "  (line " + std::to_string(from_line[key]) + ")" : "  (not set)";
    shown += line + "\n";
  }
  if (from_line[1] == 0) shown += "  the log is then ZELPOR.LOG in the current directory\n";
  return shown;
}

// A directory of QuickBBS_Path or LogFile_Path that is not there.
std::vector<std::string> MissingDirectories(const RunSettings& settings, Host& host) {
  std::vector<std::string> warnings;
  DosFiles dos(host);
  const std::pair<const char*, std::string> directories[] = {
      {"QuickBBS_Path", settings.quickbbs_path.ToString()},
      {"LogFile_Path", DirectoryOf(settings.logfile_path.ToString())}};
  for (const auto& [key, directory] : directories) {
    if (directory.empty()) continue;
    std::string path;
    int failure = 0;
    FileStatus status;
    if (dos.ResolveWithFailure(Text(directory), &path, &failure) != 0 || host.Status(path, &status) != 0 ||
        !status.is_directory)
      warnings.push_back(std::string("the directory of ") + key + ", \"" + directory + "\", does not exist");
  }
  return warnings;
}

// The settings part: each key, its value, the line it came from, and what
// about them a sysop would not expect.
std::string DescribeSettings(const ControlFileReading& reading, const RunSettings& settings,
                             const std::string& report_name, Host& host, bool utf8) {
  int from_line[4] = {0, 0, 0, 0};
  std::vector<std::string> warnings = LineWarnings(reading, from_line);
  std::string shown = "Settings, as the run takes them from ZELPOR.CTL:\n" + ValueLines(settings, from_line, utf8);
  const std::string find = settings.find_string.ToString();
  const std::string replace = settings.replace_string.ToString();
  if (!find.empty() && !replace.empty() && replace.find(find) != std::string::npos)
    shown += "  note: Replace_String contains Find_String, as usual: a message rewritten before is known by it, and "
             "not stamped again\n";
  if (find.empty() != replace.empty())
    warnings.push_back(std::string("only ") + (find.empty() ? "Replace_String" : "Find_String") +
                       " is set: no message will be rewritten");
  for (std::string& missing : MissingDirectories(settings, host)) warnings.push_back(std::move(missing));
  for (const std::string& warning : warnings) shown += "  warning: " + Cp437ForPerson(warning, utf8) + "\n";
  // Text as a Linux editor saved it, shown as it is beside what a DOS reader
  // makes of it.
  for (const auto& [key, value] : {std::pair{"Find_String", find}, std::pair{"Replace_String", replace}}) {
    if (HoldsUtf8(value))
      shown += "  warning: " + std::string(key) + " holds characters as UTF-8 writes them (\"" + value +
               "\"): the board's readers take its bytes as code page 437 and see \"" + Cp437ForPerson(value, utf8) +
               "\"\n";
  }
  // As it was typed, in the locale's characters already.
  if (report_name.size() > 30)
    shown += "  warning: the report name is cut to its first 30 characters: \"" + report_name.substr(0, 30) + "\"\n";
  return shown;
}

// The preview: renders what the run tells it, as it comes, and sends it out
// once the run has ended: a reader that does not read yet (a pager left
// open) holds no lock on the base, so that it keeps no run waiting.
class PreviewRenderer : public RunObserver {
 public:
  // What follows the first run's stop: the run as if it could write what
  // it was refused ("what if"); shown, or only run to learn what else it
  // would be refused.
  struct WhatIf {
    std::string writable;  // the files and directories, named for the sysop
    bool shown = true;
  };

  PreviewRenderer(Host& host, OverlayHost& overlay, const Options& options, const std::vector<std::string>& arguments,
                  const WhatIf* what_if = nullptr)
      : host_(host), overlay_(overlay), options_(options), what_if_(what_if), utf8_(host.LocaleIsUtf8()) {
    const std::vector<std::string> words = CommandWords(arguments);
    report_name_ = words.size() == 2 ? words[1] : "";
  }

  void SettingsRead(const Command& command, const ControlFileReading& reading, const RunSettings& settings) override {
    command_ = command;
    settings_ = settings;
    control_found_ = reading.found;
    // The log's lines are shown as they come: the overlay need not keep them.
    std::string log_path;
    if (DosNames(host_).Resolve(settings.logfile_path, &log_path) == 0) overlay_.KeepNoBytesOf(log_path);
    if (what_if_ != nullptr) {
      out_ += "\nIf " + what_if_->writable + " could be written, the run would go on:\n";
    } else if (reading.found) {
      // A RESET's second word is no report name.
      out_ += DescribeSettings(reading, settings, command.mode == RunMode::kReport ? report_name_ : "", host_, utf8_);
      DescribeBase();
      out_ += "\nWhat the run writes besides:\n";
      DescribeWritten("the log", settings.logfile_path, "appended to");
      if (command.mode == RunMode::kReport && !command.report_file_name.Empty())
        DescribeWritten("the report", command.report_file_name, "written anew");
    } else {
      out_ += "No ZELPOR.CTL in " + host_.CurrentDirectory() + ": the run would only write its log.\n";
    }
    out_ += "\nWhat the run would log:\n";
  }

  void LogLine(const std::string& line) override {
    out_ += Cp437ForPerson(line, utf8_);
    out_ += '\n';
  }

  // A rewrite's closing lines before and after; a failure's as the run
  // looked in them and left them.
  void MessageWritten(const WrittenMessage& message, RecordFile& headers, MessageTexts& texts) override {
    ++outcomes_[static_cast<int>(message.outcome)];
    const MessageHeader header = ReadHeader(headers, message.header_record);
    const int first = header.first_block;
    const int end = first + header.block_count;
    if (const UndoEntry* entry = message.entry; entry != nullptr) {
      std::string before = TextBefore(texts, first, entry->record[0]);
      std::string after = before;
      for (int r = 0; r < entry->count; ++r) {
        before += entry->before[r].ToString();
        after += entry->after[r].ToString();
      }
      if (!after.empty()) out_ += BeforeAndAfter(before, after, utf8_);
    } else if (message.outcome == MessageOutcome::kProcessingFailed) {
      out_ += "  its end, left as it is:\n";
      const std::string text = header.block_count > 0 && end <= 0x10000 ? TextBefore(texts, first, end) : "";
      for (const std::string& shown : ClosingLines(text, 4)) out_ += "    | " + Cp437ForPerson(shown, utf8_) + "\n";
    }
  }


  // REPORT while ECHOMAIL.BBS lists messages: the report as the counters
  // stand, shown under the words that the run would not write it.
  bool WantsCountersAsTheyStand() const {
    return control_found_ && command_.mode == RunMode::kReport && !options_.undo &&
           DosFiles(host_).FileExists(BaseFileName(settings_, "ECHOMAIL.BBS"));
  }
  const RunSettings& settings() const { return settings_; }
  void SetCountersAsTheyStand(std::string report) { counters_as_they_stand_ = std::move(report); }

  void Stopped(int status, const std::string& reason) override {
    out_ += "The run would stop here with " + std::to_string(status) + (reason.empty() ? "" : ": " + reason) + "\n";
    stop_line_ = reason.empty() ? "" : "zelpor: " + reason + "\n";
  }

  // The summary, what the run would print, and what it would write on
  // standard error, apart from the log's lines; then the rest of the output
  // goes out.
  void Finish(int status, OverlayHost& overlay, const std::vector<std::string>& warnings) {
    if (options_.undo && status == 0 && !overlay.standard_output().empty())
      out_ += "\n--undo would print: " + Cp437ForPerson(overlay.standard_output(), utf8_);
    if (!options_.undo && control_found_ && status == 0) Summary(overlay);
    // The stop's own line is the stop above.
    std::string errors = overlay.standard_error();
    if (const std::size_t at = stop_line_.empty() ? std::string::npos : errors.rfind(stop_line_);
        at != std::string::npos)
      errors.erase(at, stop_line_.size());
    for (const std::string& warning : warnings) errors += warning;
    if (!errors.empty()) {
      out_ += "\nWhat the run would write on standard error:\n";
      for (std::size_t at = 0; at < errors.size();) {
        const std::size_t end = std::min(errors.find('\n', at), errors.size());
        out_ += "  " + errors.substr(at, end - at) + "\n";
        at = end + 1;
      }
    }
    Send();
  }

 private:
  int Count(MessageOutcome outcome) const { return outcomes_[static_cast<int>(outcome)]; }

  void Send() {
    if (what_if_ != nullptr && !what_if_->shown) {
      out_.clear();
      return;
    }
    std::size_t sent = 0;
    host_.WriteAt(Host::kStandardOutput, Host::kInSequence, out_.data(), out_.size(), &sent);
    out_.clear();
  }

  // The files of the base: each as the run resolves it, its size, and
  // whether the run could open it for writing.
  void DescribeBase() {
    DosFiles dos(host_);
    std::string directory = ".";
    int failure = 0;
    const bool found = settings_.quickbbs_path.Empty() ||
                       dos.ResolveWithFailure(settings_.quickbbs_path, &directory, &failure) == 0;
    FileStatus directory_status;
    if (!found || host_.Status(directory, &directory_status) != 0 || !directory_status.is_directory) {
      out_ += "\nThe message base: its directory, " + Quoted(settings_.quickbbs_path, utf8_) + ", is not there.\n";
      return;
    }
    out_ += "\nThe message base, in " + ShownName(settings_.quickbbs_path.ToString(), directory, utf8_) + ":\n";
    // How the run uses each: reads it, rewrites it in place (never makes
    // it), writes it (and makes it when it is missing), or locks it for the
    // board's other programs.
    enum class Use { kRead, kRewritten, kWritten, kLocked };
    static constexpr struct {
      const char* name;
      Use use;
    } kFiles[] = {{"MSGHDR.BBS", Use::kRead},     {"MSGTXT.BBS", Use::kRewritten}, {"ECHOMAIL.BBS", Use::kRead},
                  {"CONFIG.BBS", Use::kRead},     {"TRAFFIC.BBS", Use::kWritten}, {"ZELPOR.UND", Use::kWritten},
                  {kBoardLockFile, Use::kLocked}};
    std::uint64_t listed = 0;
    for (const auto& file : kFiles) {
      std::string line = "  " + std::string(file.name);
      line.resize(16, ' ');
      std::string path;
      FileStatus status;
      int lookup_failure = 0;
      const String80 name = BaseFileName(settings_, file.name);
      if (dos.ResolveWithFailure(name, &path, &lookup_failure) != 0 || host_.Status(path, &status) != 0) {
        line += file.use == Use::kWritten  ? "missing: the run makes it when it needs it"
                : file.use == Use::kLocked ? "missing: the run keeps out its own runs, not the board's other programs"
                                           : "missing";
      } else {
        std::uint64_t size = 0;
        SizeOf(host_, path, &size);
        if (std::strcmp(file.name, "ECHOMAIL.BBS") == 0) listed = size / kEchomailRecordSize;
        line += ShownName(name.ToString(), path, utf8_) + ", " + std::to_string(size) + " bytes";
        line += file.use == Use::kLocked ? ": " + DescribeBoardLock(host_, path, options_.wait_seconds)
                                         : WriteRefusal(host_, path);
      }
      out_ += line + "\n";
    }
    out_ += "  " + std::to_string(listed) + " listed messages\n";
  }

  // A file the run writes that is not part of the base: as the run resolves
  // its name, and whether the run could write it or make it, as the kernel
  // says for this user.
  void DescribeWritten(const char* what, Text name, const char* how) {
    std::string line = "  " + std::string(what);
    line.resize(16, ' ');
    std::string path;
    int failure = 0;
    if (DosNames(host_).ResolveWithFailure(name, &path, &failure) != 0) {
      out_ += line + Quoted(name, utf8_) + ": its directory is not there: the run would stop with 3\n";
      return;
    }
    line += ShownName(name.ToString(), path, utf8_);
    FileStatus status;
    if (host_.Status(path, &status) == 0) {
      const std::string refusal = WriteRefusal(host_, path);
      line += refusal.empty() ? std::string(", ") + how : refusal;
    } else {
      const int refused = host_.MayCreateIn(DirectoryOfPath(path));
      line += refused == 0 ? ", made by the run"
                           : std::string(", cannot be made there: ") + std::strerror(refused);
    }
    out_ += line + "\n";
  }

  void Summary(OverlayHost& overlay) {
    const int normal = Count(MessageOutcome::kNormalDone);
    const int shifted = Count(MessageOutcome::kNormalShiftedDone);
    const int complex = Count(MessageOutcome::kComplexDone);
    const int complex_shifted = Count(MessageOutcome::kComplexShiftedDone);
    const int before = Count(MessageOutcome::kAlreadyRewritten);
    out_ += "\nIn all: " + std::to_string(normal + shifted + complex + complex_shifted) + " would be rewritten (" +
            std::to_string(normal) + " Normal, " + std::to_string(shifted) + " Normal-Shifted, " +
            std::to_string(complex) + " Complex, " + std::to_string(complex_shifted) + " Complex-Shifted), " +
            std::to_string(Count(MessageOutcome::kProcessingFailed)) + " would fail, " +
            Are(Count(MessageOutcome::kMessageDeleted)) + " deleted, " +
            Are(Count(MessageOutcome::kTearlineNotFound)) + " not marked for export, " + std::to_string(before) +
            " " + (before == 1 ? "was" : "were") + " rewritten before.\n";
    if (command_.mode == RunMode::kReset) out_ += "RESET: every counter in TRAFFIC.BBS would be set to zero.\n";
    if (command_.mode != RunMode::kReport) return;
    std::string written;
    const std::string* report = &written;
    std::string report_path;
    if (command_.report_file_name.Empty()) {
      report = &overlay.standard_output();
    } else if (DosFiles(host_).Resolve(command_.report_file_name, &report_path) != 0 ||
               !overlay.Written(report_path, &written)) {
      written.clear();
    }
    if (!report->empty()) {
      out_ += "The report it would write to " +
              (command_.report_file_name.Empty() ? std::string("standard output")
                                                 : ShownName(command_.report_file_name.ToString(), report_path, utf8_)) +
              ":\n" + Cp437ForPerson(*report, utf8_);
    } else if (!counters_as_they_stand_.empty()) {
      out_ += "A REPORT run tonight would rewrite the listed messages instead (ECHOMAIL.BBS is there) and write "
              "no report. The counters as they stand:\n" +
              Cp437ForPerson(counters_as_they_stand_, utf8_);
    }
  }


  Host& host_;
  OverlayHost& overlay_;
  const Options& options_;
  const WhatIf* what_if_;
  const bool utf8_;
  std::string stop_line_;
  std::string report_name_;
  Command command_;
  RunSettings settings_;
  bool control_found_ = false;
  std::array<int, 16> outcomes_{};
  std::string out_;
  std::string counters_as_they_stand_;
};

// The files and directories the run was refused, named for the sysop.
std::string WritableNames(Host& host, const std::vector<std::string>& names) {
  std::string shown;
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (n > 0) shown += n + 1 == names.size() ? " and " : ", ";
    // "./" alone is the current directory itself, where a new log is made.
    std::string name = names[n].rfind("./", 0) == 0 && names[n].size() > 2 ? names[n].substr(2) : names[n];
    if (name.empty() || name.back() != '/') {
      shown += name;
      continue;
    }
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    shown += "the directory " + (name == "." ? host.CurrentDirectory() : name);
  }
  return shown;
}

// The report a run without ECHOMAIL.BBS would write to standard output now:
// the run once more over files that write nothing, the list hidden, told
// to no renderer.
std::string CountersAsTheyStand(Host& host, const Options& options, const RunSettings& settings, Console& console) {
  OverlayHost overlay(host);
  std::string echomail;
  if (DosNames(host).Resolve(BaseFileName(settings, "ECHOMAIL.BBS"), &echomail) != 0 || overlay.Remove(echomail) != 0)
    return "";
  ComposedHost previewed(overlay, host, console);
  std::vector<std::string> unshown;
  if (RunOnce(previewed, options, {"REPORT"}, nullptr, &unshown, nullptr) != 0) return "";
  return overlay.standard_output();
}

}  // namespace

int RunPreview(Host& host, const Options& options, const std::vector<std::string>& arguments,
               std::vector<std::string> warnings) {
  // The run itself, over files that write nothing and no terminal, told to
  // the renderer.
  Options inner = options;
  inner.dry_run = false;
  inner.undo_entries_in_memory = true;
  NoTerminal no_terminal(host.LocaleIsUtf8());
  const auto run = [&](OverlayHost& overlay, PreviewRenderer& renderer, std::vector<std::string>& run_warnings) {
    ComposedHost previewed(overlay, host, no_terminal);
    return RunOnce(previewed, inner, arguments, nullptr, &run_warnings, &renderer);
  };
  std::vector<std::string> refused;
  int status = 0;
  {
    OverlayHost overlay(host);
    PreviewRenderer renderer(host, overlay, options, arguments);
    status = run(overlay, renderer, warnings);
    if (status == 0 && renderer.WantsCountersAsTheyStand())
      renderer.SetCountersAsTheyStand(CountersAsTheyStand(host, inner, renderer.settings(), no_terminal));
    renderer.Finish(status, overlay, warnings);
    if (status != 0) refused = overlay.write_refusals();
  }
  // Stopped where it may not write: what the run would do if it could. A
  // silent run that takes every refusal it meets as writable learns them
  // all, so that the run shown names them before its first line.
  if (!refused.empty()) {
    {
      OverlayHost overlay(host);
      overlay.AssumeEveryRefusalWritable();
      PreviewRenderer::WhatIf learning{"", false};
      PreviewRenderer silent(host, overlay, options, arguments, &learning);
      std::vector<std::string> unshown;
      run(overlay, silent, unshown);
      refused = overlay.write_refusals();
    }
    OverlayHost overlay(host);
    overlay.AssumeWritable(refused);
    const PreviewRenderer::WhatIf what_if{WritableNames(host, refused), true};
    PreviewRenderer renderer(host, overlay, options, arguments, &what_if);
    std::vector<std::string> what_if_warnings;
    renderer.Finish(run(overlay, renderer, what_if_warnings), overlay, what_if_warnings);
  }
  return status;
}

}  // namespace zelpor
