// zelpor-sample: writes the sample message base, or shows what a run changed.
//
//   zelpor-sample write DIR     the base in DIR/bbs, ZELPOR.CTL in DIR, and a
//                               copy of MSGTXT.BBS as MSGTXT.BBS.before
//   zelpor-sample compare DIR   for each listed message whose text changed,
//                               its closing lines before and after
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sample/sample_base.h"
#include "run/closing_lines.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using zelpor::sample::U16At;
namespace layout = zelpor::sample::layout;

std::string MessageText(const std::string& texts, unsigned first, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += zelpor::sample::RecordText(texts, static_cast<int>(first + i));
  return text;
}

int Compare(const std::string& directory) {
  const std::string bbs = directory + "/bbs/";
  const std::string headers = ReadFile(bbs + "MSGHDR.BBS");
  const std::string list = ReadFile(bbs + "ECHOMAIL.BBS");
  const std::string before = ReadFile(bbs + "MSGTXT.BBS.before");
  const std::string after = ReadFile(bbs + "MSGTXT.BBS");
  int changed = 0;
  for (std::size_t at = 0; at + 1 < list.size(); at += layout::kListEntrySize) {
    const std::size_t header = U16At(list, at) * layout::kHeaderSize;
    if (header + layout::kHeaderSize > headers.size()) continue;
    const auto number = static_cast<std::int16_t>(U16At(headers, header + layout::kMessageNumber));
    const unsigned first = U16At(headers, header + layout::kFirstBlock);
    const unsigned count = U16At(headers, header + layout::kBlockCount);
    const std::string old_text = MessageText(before, first, count);
    const std::string new_text = MessageText(after, first, count);
    if (old_text == new_text) continue;
    ++changed;
    std::cout << "MSG #" << number << "\n" << zelpor::BeforeAndAfter(old_text, new_text);
  }
  std::cout << changed << " messages rewritten\n";
  return 0;
}

int Write(const std::string& directory) {
  const zelpor::sample::BaseBuilder base = zelpor::sample::SampleBase();
  base.WriteTo(directory + "/bbs");
  zelpor::sample::WriteFile(directory + "/bbs/MSGTXT.BBS.before", base.Texts());
  zelpor::sample::WriteFile(directory + "/ZELPOR.CTL", zelpor::sample::SampleControlFile());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command == "write") return Write(argv[2]);
  if (command == "compare") return Compare(argv[2]);
  std::fprintf(stderr, "usage: zelpor-sample write DIR | zelpor-sample compare DIR\n");
  return 2;
}
