// zelpor-sample: writes the sample message base, or shows what a run changed.
//
//   zelpor-sample write [--force] DIR   the base in DIR/bbs, ZELPOR.CTL in DIR,
//                                       and a copy of MSGTXT.BBS as
//                                       MSGTXT.BBS.before; a directory that
//                                       holds a base or a ZELPOR.CTL already is
//                                       refused without --force
//   zelpor-sample compare DIR           for each listed message whose text
//                                       changed, its closing lines before and
//                                       after
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "run/closing_lines.h"
#include "sample/sample_base.h"

namespace {

// Reads in binary, so CR, LF and junk bytes come through unchanged. A file that cannot be opened
// gives an empty string and no error, which is why Compare checks for its files before it reads
// them.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using zelpor::sample::U16At;
namespace layout = zelpor::sample::layout;

// Joins count records from first on: first 7 and count 3 give the texts of records 7, 8 and 9. A
// count of 0 gives an empty text, so such a message compares as unchanged.
std::string MessageText(const std::string& texts, unsigned first, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += zelpor::sample::RecordText(texts, static_cast<int>(first + i));
  return text;
}

// Looks up each listed message once in the present MSGHDR.BBS and cuts the same record range out
// of both text files, so a difference can only lie in the text records. Finding no change still
// answers 0; only a missing file answers 1.
int Compare(const std::string& directory) {
  const std::string bbs = directory + "/bbs/";
  // Nothing to compare is an error, not "0 messages rewritten".
  for (const char* name : {"MSGHDR.BBS", "ECHOMAIL.BBS", "MSGTXT.BBS", "MSGTXT.BBS.before"}) {
    // With an error code passed in, a missing directory or file answers false instead of throwing,
    // and so reaches the message below.
    std::error_code error;
    if (!std::filesystem::is_regular_file(bbs + name, error)) {
      std::fprintf(stderr, "zelpor-sample: %s%s is missing: %s holds no sample base written by zelpor-sample write\n",
                   bbs.c_str(), name, directory.c_str());
      return 1;
    }
  }
  const std::string headers = ReadFile(bbs + "MSGHDR.BBS");
  const std::string list = ReadFile(bbs + "ECHOMAIL.BBS");
  const std::string before = ReadFile(bbs + "MSGTXT.BBS.before");
  const std::string after = ReadFile(bbs + "MSGTXT.BBS");
  int changed = 0;
  zelpor::PosixHost host;
  const bool utf8 = host.LocaleIsUtf8();
  // A list entry needs both its bytes: a list of 5 bytes gives the entries at 0 and 2, and the odd
  // last byte is passed over. An empty list skips the loop.
  for (std::size_t at = 0; at + 1 < list.size(); at += layout::kListEntrySize) {
    // Entry 3 stands for the header at byte 3 * 187 = 561. The product is made in size_t, so even
    // entry 65535 does not overflow.
    const std::size_t header = U16At(list, at) * layout::kHeaderSize;
    // Entries that point past the last whole header are skipped. With 10 headers (1870 bytes)
    // entry 9 ends at exactly 1870 and is kept; entry 10 would end at 2057.
    if (header + layout::kHeaderSize > headers.size()) continue;
    // Message numbers are signed, so the stored value 0xFFFF prints as -1.
    const auto number = static_cast<std::int16_t>(U16At(headers, header + layout::kMessageNumber));
    const unsigned first = U16At(headers, header + layout::kFirstBlock);
    const unsigned count = U16At(headers, header + layout::kBlockCount);
    const std::string old_text = MessageText(before, first, count);
    const std::string new_text = MessageText(after, first, count);
    if (old_text == new_text) continue;
    ++changed;
    std::cout << "MSG #" << number << "\n" << zelpor::BeforeAndAfter(old_text, new_text, utf8);
  }
  std::cout << changed << " messages rewritten\n";
  return 0;
}

constexpr char kUsage[] =
    "Usage: zelpor-sample write [--force] DIR | zelpor-sample compare DIR\n"
    "  write DIR     write the sample message base into DIR/bbs and its ZELPOR.CTL\n"
    "                into DIR; refused where a base or a ZELPOR.CTL is already,\n"
    "                unless --force\n"
    "  compare DIR   show the closing lines of each message a run changed\n"
    "  -h, --help    show this text and exit\n"
    "  -V, --version show the version and exit\n";

// A file of a base, or a control file, in the directory, in any case.
std::string BaseFileIn(const std::string& directory) {
  // In capitals, because each directory entry is turned to capitals before it is compared.
  static const char* const kNames[] = {"ZELPOR.CTL",   "MSGHDR.BBS",  "MSGTXT.BBS", "ECHOMAIL.BBS",
                                       "CONFIG.BBS",   "TRAFFIC.BBS", "ZELPOR.UND"};
  std::error_code error;
  // A directory that does not exist yet gives an empty walk here, not an exception, so writing to
  // a new place counts as nothing found.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* base_name : kNames) {
      if (name == base_name) return entry.path().string();
    }
  }
  return "";
}

// Looks in both directories before the first write, so a refusal leaves everything as it was. With
// force the search still runs but its answer is ignored.
int Write(const std::string& directory, bool force) {
  for (const std::string& place : {directory, directory + "/bbs"}) {
    const std::string found = BaseFileIn(place);
    if (!found.empty() && !force) {
      std::fprintf(stderr, "zelpor-sample: %s is there already: nothing written (--force writes over it)\n",
                   found.c_str());
      return 1;
    }
  }
  const zelpor::sample::BaseBuilder base = zelpor::sample::SampleBase();
  base.WriteTo(directory + "/bbs");
  // The same bytes that went into MSGTXT.BBS, kept as the state before a run. Compare on a base no
  // run has touched therefore finds 0 messages changed.
  zelpor::sample::WriteFile(directory + "/bbs/MSGTXT.BBS.before", base.Texts());
  zelpor::sample::WriteFile(directory + "/ZELPOR.CTL", zelpor::sample::SampleControlFile());
  return 0;
}

}  // namespace

// Options may stand before, between or after the words, and help or version ends the program as
// soon as it is met. Exit codes are 0 for success, 1 for a failed write or compare, and 2 for a
// wrong command line.
int main(int argc, char** argv) {
  std::vector<std::string> words;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "-V" || word == "--version") {
      std::fputs("zelpor-sample 1.07/t\n", stdout);
      return 0;
    }
    if (word == "--force" || word == "-f") {
      force = true;
    } else {
      // An unknown option such as "-x" lands here too and counts as a word.
      words.push_back(word);
    }
  }
  const std::string command = words.size() == 2 ? words[0] : "";
  if (command == "write") return Write(words[1], force);
  if (command == "compare") return Compare(words[1]);
  // One line that names the fault, then the usage.
  std::string fault;
  // This test must come first, since the next ones read words[0].
  if (words.empty()) {
    fault = "no command given";
  } else if (words[0] != "write" && words[0] != "compare") {
    fault = "unknown command " + words[0];
  } else if (words.size() == 1) {
    fault = words[0] + " needs a directory";
  } else {
    // The command itself is not counted: "write a b" reports 2 words.
    fault = words[0] + " takes one directory, not " + std::to_string(words.size() - 1) + " words";
  }
  std::fprintf(stderr, "zelpor-sample: %s\n", fault.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}
