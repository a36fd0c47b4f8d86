/*
 * Builds the settings part of the preview as one string and offers small helpers that word names,
 * values and files for it. DescribeSettings goes first through the lines as read, which yields
 * both warnings and the line number behind each key, then prints the values with those numbers,
 * then adds checks on the values themselves. The key table's order ties the steps together: the
 * same index picks a key's name, its bit, its line number and its value. Files are probed only
 * through the host, and each handle opened here is closed again.
 */
#include "run/preview_settings.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "dos/dos_files.h"
#include "run/command_line.h"
#include "text/cp437.h"

namespace zelpor {
namespace {

// Whether the text holds a character as UTF-8 writes it (two bytes and
// more), as an editor on Linux saves "é": a DOS reader sees other characters.
bool HoldsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Unsigned, since a plain char may be negative and would then match none of the lead ranges.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                               : 0;
    // A lead too close to the end is passed over, which keeps the loop below inside the text.
    if (length == 0 || at + length > text.size()) continue;
    bool whole = true;
    // Bytes after the lead must look like 10xxxxxx: C3 A9 ("é") passes, while C3 followed by a
    // space does not.
    for (std::size_t k = 1; k < length; ++k) whole = whole && (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
    if (whole) return true;
  }
  return false;
}

// The key a line holds in another case, which the run does not take: keys
// are found exactly as written.
std::string KeyInOtherCase(const std::string& line, const char* const* keys, int count) {
  // Folding changes no lengths, so a position found in the folded copy is valid in the line
  // itself. "find_string abc" matches Find_String at 0, differs from it there, and comes back as
  // "find_string".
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

// Keeps the last separator, of either kind: "logs\z.log" gives "logs\". A bare file name gives an
// empty string, which MissingDirectories skips.
std::string DirectoryOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

// The order is fixed: key k is bit 1 << k in a line's keys, and index k in from_line and in the
// values of ValueLines.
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
      // Looked for only on a line that sets nothing, so a line with a properly written key gets no
      // warning about case.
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
      // Only spaces are skipped after the key, so in "Find_String = x" the value starts at the
      // "=".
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
  // The log path is shown only if a line set it; otherwise an empty value stands in, whatever the
  // settings hold, and the closing note names the log used.
  const String80* values[] = {&settings.quickbbs_path, from_line[1] > 0 ? &settings.logfile_path : &unset,
                              &settings.find_string, &settings.replace_string};
  for (int key = 0; key < 4; ++key) {
    std::string line = "  " + std::string(kKeys[key]);
    // The longest key makes 16 characters with its indent, so padding to 18 lines up the values
    // and leaves at least two spaces.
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
    // The order matters: the path is filled by the resolving, and the status is looked at only
    // once the host has answered without error.
    if (dos.ResolveWithFailure(Text(directory), &path, &failure) != 0 || host.Status(path, &status) != 0 ||
        !status.is_directory)
      warnings.push_back(std::string("the directory of ") + key + ", \"" + directory + "\", does not exist");
  }
  return warnings;
}

}  // namespace

std::string DescribeSettings(const ControlFileReading& reading, const RunSettings& settings,
                             const std::string& report_name, Host& host, bool utf8) {
  int from_line[4] = {0, 0, 0, 0};
  // Must come before ValueLines, which reads the line numbers filled in here.
  std::vector<std::string> warnings = LineWarnings(reading, from_line);
  std::string shown = "Settings, as the run takes them from ZELPOR.CTL:\n" + ValueLines(settings, from_line, utf8);
  const std::string find = settings.find_string.ToString();
  const std::string replace = settings.replace_string.ToString();
  if (!find.empty() && !replace.empty() && replace.find(find) != std::string::npos)
    shown += "  note: Replace_String contains Find_String, as usual: a message rewritten before is known by it, and "
             "not stamped again\n";
  // True when exactly one of the two is empty; with both empty there is no warning.
  if (find.empty() != replace.empty())
    warnings.push_back(std::string("only ") + (find.empty() ? "Replace_String" : "Find_String") +
                       " is set: no message will be rewritten");
  for (std::string& missing : MissingDirectories(settings, host)) warnings.push_back(std::move(missing));
  // Warnings gathered so far quote text in code page 437 and are converted here. Those below are
  // appended directly, because they hold text that must not be converted a second time.
  for (const std::string& warning : warnings) shown += "  warning: " + Cp437ForPerson(warning, utf8) + "\n";
  // Text as a Linux editor saved it, shown as it is beside what a DOS reader
  // makes of it.
  for (const auto& [key, value] : {std::pair{"Find_String", find}, std::pair{"Replace_String", replace}}) {
    // "é" saved as C3 A9 is shown as it is, and beside it as the two characters "├⌐" that code
    // page 437 makes of those bytes.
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

// Goes byte by byte, as each code page 437 character is one byte. A tab becomes \t, and byte 27
// becomes \x1B.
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

// Both spellings are brought to one form before comparing: "bbs\" and "./bbs" both become "bbs",
// so only that is shown. "BBS\" differs in case, giving "bbs (in DOS terms BBS\)". A lone "/" is
// kept whole.
std::string ShownName(const std::string& dos, const std::string& resolved, bool utf8) {
  std::string as_linux = dos;
  for (char& c : as_linux) c = c == '\\' ? '/' : c;
  std::string path = resolved.rfind("./", 0) == 0 ? resolved.substr(2) : resolved;
  while (as_linux.size() > 1 && as_linux.back() == '/') as_linux.pop_back();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return as_linux == path || dos.empty() ? path : path + " (in DOS terms " + Cp437ForPerson(dos, utf8) + ")";
}

// The probe is closed at once on success. A refusal starts with a comma, to be appended to a
// description of the file; the general words for the error serve when the open gives no reason of
// its own.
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

// Also false when the file opens but its size cannot be had, so *size counts only after true. The
// handle is closed either way.
bool SizeOf(Host& host, const std::string& path, std::uint64_t* size) {
  int handle = -1;
  if (DosNames(host).OpenPath(path, Host::OpenMode::kRead, &handle) != 0) return false;
  const bool known = host.FileSize(handle, size) == 0;
  host.Close(handle);
  return known;
}

}  // namespace zelpor
