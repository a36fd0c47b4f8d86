#include "run/preview.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "journal/run_log.h"
#include "msgbase/message_base.h"
#include "run/closing_lines.h"
#include "run/command_line.h"
#include "run/control_file.h"
#include "run/run_driver.h"
#include "support/dos_files.h"
#include "support/overlay_host.h"
#include "support/record_file.h"
#include "support/little_endian.h"
#include "support/text_file.h"

namespace zelpor {
namespace {

constexpr std::uint8_t kCtrlZ = 26;
constexpr int kLineLength = 80;

// The lines of a control file as the run splits them: at a CR (with an LF
// after it), at a lone LF, and the text ends at a Ctrl-Z.
std::vector<std::string> SplitControlLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (static_cast<std::uint8_t>(c) == kCtrlZ) break;
    open = true;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// The size of a file through the host, or false when it cannot be opened.
bool SizeOf(Host& host, const std::string& path, std::uint64_t* size) {
  int handle = -1;
  if (DosNames(host).OpenPath(path, Host::OpenMode::kRead, &handle) != 0) return false;
  const bool known = host.FileSize(handle, size) == 0;
  host.Close(handle);
  return known;
}

// A whole file through the host, or false when it cannot be read.
bool ReadWhole(Host& host, const std::string& path, std::string* bytes) {
  int handle = -1;
  if (DosNames(host).OpenPath(path, Host::OpenMode::kRead, &handle) != 0) return false;
  std::uint64_t size = 0;
  bool read = host.FileSize(handle, &size) == 0;
  if (read) {
    bytes->assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    read = host.ReadAt(handle, 0, bytes->data(), bytes->size(), &done) == 0;
    bytes->resize(done);
  }
  host.Close(handle);
  return read;
}

// A value between quotes, its tabs and other control characters visible.
std::string Quoted(Text value) {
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
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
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

// How much of what the preview shows waits before it goes out.
constexpr std::size_t kShownAtOnce = 64 * 1024;

// "1 is", "2 are".
std::string Are(int count) { return std::to_string(count) + (count == 1 ? " is" : " are"); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct FileShown {
  const char* name;
  std::string* bytes;  // where its bytes go, or null when only its size is shown
  bool written_by_run;
};

}  // namespace

std::string DescribeSettings(const std::vector<std::string>& lines, const std::string& report_name,
                             Host& host, RunSettings* taken) {
  static const char* const kKeys[] = {"QuickBBS_Path", "LogFile_Path", "Find_String", "Replace_String"};
  RunSettings& settings = *taken;
  int from_line[4] = {0, 0, 0, 0};
  std::vector<std::string> warnings;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& raw = lines[n];
    const std::string seen = raw.substr(0, kLineLength);
    const int set = ParseControlLine(String80(Text(seen)), settings);
    const std::string where = "line " + std::to_string(n + 1);
    if (raw.size() > static_cast<std::size_t>(kLineLength))
      warnings.push_back(where + " is longer than 80 characters; what follows is not seen: \"" +
                         raw.substr(kLineLength) + "\"");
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
  std::string shown = "Settings, as the run takes them from ZELPOR.CTL:\n";
  const String80* values[] = {&settings.quickbbs_path, &settings.logfile_path, &settings.find_string,
                              &settings.replace_string};
  for (int key = 0; key < 4; ++key) {
    std::string line = "  " + std::string(kKeys[key]);
    line.resize(18, ' ');
    line += Quoted(*values[key]);
    line += from_line[key] > 0 ? "  (line " + std::to_string(from_line[key]) + ")" : "  (not set)";
    shown += line + "\n";
  }
  if (settings.logfile_path.Empty()) shown += "  the log is then ZELPOR.LOG in the current directory\n";
  const std::string find = settings.find_string.ToString();
  const std::string replace = settings.replace_string.ToString();
  std::vector<std::string> notes;
  if (!find.empty() && !replace.empty() && replace.find(find) != std::string::npos)
    notes.push_back("Replace_String contains Find_String, as usual: a message rewritten before is known by it, and "
                    "not stamped again");
  if (find.empty() != replace.empty())
    warnings.push_back(std::string("only ") + (find.empty() ? "Replace_String" : "Find_String") +
                       " is set: no message will be rewritten");
  DosFiles dos(host);
  const std::pair<const char*, std::string> directories[] = {
      {"QuickBBS_Path", settings.quickbbs_path.ToString()},
      {"LogFile_Path", DirectoryOf(settings.logfile_path.ToString())}};
  for (const auto& [key, directory] : directories) {
    if (directory.empty()) continue;
    std::string path;
    int failure = 0;
    FileStatus status;
    if (dos.ResolveWithFailure(Text(directory), &path, &failure) != 0 || host.Status(path, &status) != 0 || !status.is_directory)
      warnings.push_back(std::string("the directory of ") + key + ", \"" + directory + "\", does not exist");
  }
  if (report_name.size() > 30)
    warnings.push_back("the report name is cut to its first 30 characters: \"" + report_name.substr(0, 30) + "\"");
  for (const std::string& note : notes) shown += "  note: " + note + "\n";
  for (const std::string& warning : warnings) shown += "  warning: " + warning + "\n";
  return shown;
}

int RunPreview(Host& host, const Options& options, const std::vector<std::string>& arguments) {
  std::string out;
  // The settings, read as the run reads them.
  std::vector<std::string> words = CommandWords(arguments);
  const std::string report_name = words.size() == 2 ? words[1] : "";
  DosFiles dos(host);
  std::string control;
  std::string control_path;
  const bool control_found = dos.Resolve(Text(kControlFileName), &control_path) == 0 &&
                             ReadWhole(host, control_path, &control);
  RunSettings settings;
  if (control_found) {
    out += DescribeSettings(SplitControlLines(control), report_name, host, &settings);
  } else {
    out += "No ZELPOR.CTL in " + host.CurrentDirectory() + ": the run would only write its log.\n";
  }

  // The run itself, over a host that writes nothing.
  OverlayHost overlay(host);
  Options inner = options;
  inner.dry_run = false;
  std::vector<std::string> warnings;
  const int stopped = RunOnce(overlay, inner, arguments, nullptr, &warnings);

  if (settings.logfile_path.Empty()) settings.logfile_path = Text(kDefaultLogFile);

  std::string texts_before;
  // MSGTXT.BBS as the run would leave it: the overlay's bytes, not a copy.
  const std::string* texts_after = &texts_before;
  std::string headers;
  std::string echomail;
  if (control_found) {
    std::string directory = ".";
    int failure = 0;
    const bool found = settings.quickbbs_path.Empty() ||
                       dos.ResolveWithFailure(settings.quickbbs_path, &directory, &failure) == 0;
    FileStatus directory_status;
    if (!found || host.Status(directory, &directory_status) != 0 || !directory_status.is_directory) {
      out += "\nThe message base: its directory, " + Quoted(settings.quickbbs_path) + ", is not there.\n";
    } else {
    out += "\nThe message base, in " + directory + ":\n";
    // The bytes of the three files the message lines need are kept.
    const FileShown files[] = {{"MSGHDR.BBS", &headers, false},  {"MSGTXT.BBS", &texts_before, true},
                               {"ECHOMAIL.BBS", &echomail, false}, {"CONFIG.BBS", nullptr, false},
                               {"TRAFFIC.BBS", nullptr, true},     {"ZELPOR.UND", nullptr, true}};
    for (const FileShown& file : files) {
      std::string line = "  " + std::string(file.name);
      line.resize(16, ' ');
      std::string path;
      FileStatus status;
      int lookup_failure = 0;
      if (dos.ResolveWithFailure(BaseFileName(settings, file.name), &path, &lookup_failure) != 0 ||
          host.Status(path, &status) != 0) {
        line += file.written_by_run ? "missing: the run makes it when it needs it" : "missing";
      } else {
        std::uint64_t size = 0;
        if (file.bytes != nullptr) {
          ReadWhole(host, path, file.bytes);
          size = file.bytes->size();
        } else {
          SizeOf(host, path, &size);
        }
        line += path.substr(path.find_last_of('/') + 1) + ", " + std::to_string(size) + " bytes";
        // Whether the run could open it for writing is what the kernel and
        // the run's own rules say, asked by an open that writes nothing.
        int probe = -1;
        const char* why = nullptr;
        const int refused = DosNames(host).OpenPath(path, Host::OpenMode::kReadWrite, &probe, &why);
        if (refused == 0) {
          host.Close(probe);
        } else {
          line += std::string(", ") + (why != nullptr ? why : dos_error::Words(refused)) +
                  ": the run would stop with " + std::to_string(refused);
        }
        if (file.bytes == &texts_before) {
          const std::string* written = overlay.Written(path);
          if (written != nullptr) texts_after = written;
        }
      }
      out += line + "\n";
    }
    out += "  " + std::to_string(echomail.size() / kEchomailRecordSize) + " listed messages\n";
    }
  }

  // The lines the log would get, with each rewrite's closing lines.
  std::string log_path;
  std::string log;
  if (dos.Resolve(settings.logfile_path, &log_path) == 0) {
    const std::string* written = overlay.Written(log_path);
    if (written != nullptr) log = *written;
  }
  const std::size_t begin = log.rfind("*Begin > ");
  std::map<std::string, int> outcomes;
  out += "\nWhat the run would log:\n";
  std::size_t entry = 0;
  if (begin != std::string::npos) {
    std::size_t at = log.find("\r\n", begin);
    while (at != std::string::npos && at + 2 < log.size()) {
      const std::size_t next = log.find("\r\n", at + 2);
      const std::string line = log.substr(at + 2, (next == std::string::npos ? log.size() : next) - at - 2);
      at = next;
      if (line.rfind("*End", 0) == 0) break;
      // What is shown goes out as it is made, a piece at a time.
      if (out.size() > kShownAtOnce) {
        std::size_t sent = 0;
        host.WriteAt(Host::kStandardOutput, Host::kInSequence, out.data(), out.size(), &sent);
        out.clear();
      }
      out += line + "\n";
      if (options.undo || line.size() < 8 || (line.rfind(" % MSG #", 0) != 0 && line.rfind(" ! MSG #", 0) != 0) ||
          EndsWith(line, "Interrupted Rewrite Put Back"))
        continue;
      ++outcomes[line.substr(line.rfind(" * ") + 3)];
      // A message line of the loop: entry by entry of ECHOMAIL.BBS.
      const std::size_t list_at = entry * kEchomailRecordSize;
      const bool fails = EndsWith(line, "Processing Failed");
      if ((line.rfind(" % ", 0) == 0 || fails) && list_at + kEchomailRecordSize <= echomail.size()) {
        const std::size_t header = static_cast<std::size_t>(
            LoadU16(reinterpret_cast<const std::uint8_t*>(echomail.data()) + list_at)) * kHeaderRecordSize;
        if (header + kHeaderRecordSize <= headers.size()) {
          std::array<std::uint8_t, kHeaderRecordSize> record;
          std::memcpy(record.data(), headers.data() + header, record.size());
          const MessageHeader decoded = DecodeHeader(record);
          const std::size_t first = decoded.first_block;
          const std::size_t count = decoded.block_count;
          std::string old_text;
          std::string new_text;
          for (std::size_t r = first; r < first + count; ++r) {
            const std::size_t byte = r * kTextRecordSize;
            if (byte + kTextRecordSize > texts_before.size() || byte + kTextRecordSize > texts_after->size()) break;
            old_text += texts_before.substr(byte + 1, static_cast<std::uint8_t>(texts_before[byte]));
            new_text += texts_after->substr(byte + 1, static_cast<std::uint8_t>((*texts_after)[byte]));
          }
          if (fails) {
            // What the run looked in and left as it is.
            out += "  its end, left as it is:\n";
            for (const std::string& shown : ClosingLines(old_text, 4)) out += "    | " + shown + "\n";
          } else {
            out += BeforeAndAfter(old_text, new_text);
          }
        }
      }
      ++entry;
    }
  }
  if (stopped != 0) {
    std::string reason = overlay.standard_error();
    if (reason.rfind("zelpor: ", 0) == 0) reason = reason.substr(8);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    out += "The run would stop here with " + std::to_string(stopped) + (reason.empty() ? "" : ": " + reason) + "\n";
  }

  // The summary.
  if (options.undo && stopped == 0 && !overlay.standard_output().empty())
    out += "\n--undo would print: " + overlay.standard_output();
  if (!options.undo && control_found && stopped == 0) {
    const int normal = outcomes["Normal Done."];
    const int shifted = outcomes["Normal-Shifted Done"];
    const int complex = outcomes["Complex Done."];
    const int complex_shifted = outcomes["Complex-Shifted Done."];
    out += "\nIn all: " + std::to_string(normal + shifted + complex + complex_shifted) + " would be rewritten (" +
           std::to_string(normal) + " Normal, " + std::to_string(shifted) + " Normal-Shifted, " +
           std::to_string(complex) + " Complex, " + std::to_string(complex_shifted) + " Complex-Shifted), " +
           std::to_string(outcomes["Processing Failed"]) + " would fail, " +
           Are(outcomes["Message Was Deleted"]) + " deleted, " + Are(outcomes["Tearline Was Not Found"]) +
           " not marked for export, " + std::to_string(outcomes["Already Rewritten"]) + " " +
           (outcomes["Already Rewritten"] == 1 ? "was" : "were") + " rewritten before.\n";
    const Command command = [&] {
      struct : StepMarkers {
        void LightMarker(PanelMarker) override {}
        void ClearMarker(PanelMarker) override {}
      } none;
      return ReadCommandLine(arguments, none);
    }();
    if (command.mode == RunMode::kReset) out += "RESET: every counter in TRAFFIC.BBS would be set to zero.\n";
    if (command.mode == RunMode::kReport && stopped == 0) {
      std::string report;
      std::string report_path;
      if (command.report_file_name.Empty()) {
        report = overlay.standard_output();
      } else if (dos.Resolve(command.report_file_name, &report_path) == 0 && overlay.Written(report_path) != nullptr) {
        report = *overlay.Written(report_path);
      }
      if (!report.empty()) {
        out += "The report it would write to " +
               (command.report_file_name.Empty() ? std::string("standard output") : command.report_file_name.ToString()) +
               ":\n" + report;
      }
    }
  }
  for (std::string warning : warnings) {
    if (warning.rfind("zelpor: ", 0) == 0) warning = warning.substr(8);
    out += warning;
  }
  const int status = stopped;
  std::size_t done = 0;
  host.WriteAt(Host::kStandardOutput, Host::kInSequence, out.data(), out.size(), &done);
  return status;
}

}  // namespace zelpor
