// A whole run on a fuzzed message base: the four files and TRAFFIC.BBS are
// cut from the input and written to a scratch directory. Whatever they hold,
// the run ends with a status, and it writes nothing outside MSGTXT.BBS's last
// two records of listed messages, TRAFFIC.BBS, the log and the report.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/scratch.h"
#include "run/run_driver.h"
#include "sample/base_builder.h"

using namespace zelpor;

namespace {

using sample::U16At;
namespace layout = sample::layout;

// A configured text the control file gives back as it is: no line end, no
// Ctrl-Z, no key (every key holds an underscore), no blank at either end.
std::string Setting(std::string text, const char* fallback) {
  std::string kept;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != 26 && c != '_') kept += c;
  }
  while (!kept.empty() && kept.front() == ' ') kept.erase(kept.begin());
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept.empty() ? fallback : kept.substr(0, 60);
}

// A file name for the log or the report that stays in the scratch directory:
// no separator, at most 12 characters, any case (so it may name a base file).
std::string ScratchName(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '*' || c == '?')
      kept += c;
  }
  return kept.substr(0, 12);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  const std::uint8_t flags = in.Byte();
  const std::string find = Setting(in.Bytes(in.Byte()), "--- OLD");
  const std::string replace = Setting(in.Bytes(in.Byte()), "--- NEW");
  const std::string headers = in.Bytes(in.U16());
  const std::string texts = in.Bytes(in.U16() * 4u);
  const std::string echomail = in.Bytes(in.U16());
  const std::string config_part = in.Bytes(in.U16());
  const std::string traffic = in.Bytes(in.U16() % 1024);
  // Inputs that end here name neither: the default log, the report R.TXT.
  const std::string log_name = ScratchName(in.Bytes(in.Byte()));
  const std::string report_name = ScratchName(in.Bytes(in.Byte()));
  // CONFIG.BBS is mostly one record long; the input gives its start.
  std::string config = config_part;
  if ((flags & 0x10) == 0 && config.size() < layout::kConfigSize) config.resize(layout::kConfigSize, '\0');

  fuzz::EmptyScratch();
  std::string control = "Find_String " + find + "\r\nReplace_String " + replace + "\r\n";
  if (!log_name.empty()) control += "LogFile_Path " + log_name + "\r\n";
  fuzz::WriteScratchFile("ZELPOR.CTL", control);
  fuzz::WriteScratchFile("MSGHDR.BBS", headers);
  fuzz::WriteScratchFile("MSGTXT.BBS", texts);
  if ((flags & 0x01) == 0) fuzz::WriteScratchFile("ECHOMAIL.BBS", echomail);
  fuzz::WriteScratchFile("CONFIG.BBS", config);
  if ((flags & 0x02) != 0) fuzz::WriteScratchFile("TRAFFIC.BBS", traffic);
  std::vector<std::string> arguments;
  switch ((flags >> 2) & 3) {
    case 1: arguments = {"REPORT", report_name.empty() ? "R.TXT" : report_name}; break;
    case 2: arguments = {"RESET"}; break;
    case 3: arguments = {"REPORT"}; break;
    default: break;
  }

  fuzz::HostWithoutTerminal host(fuzz::ScratchDirectory());
  const int status = RunZelpor(host, arguments);
  ZELPOR_FUZZ_CHECK(status == 0 || (status >= 2 && status <= 162));

  ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("MSGHDR.BBS") == headers);
  ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("CONFIG.BBS") == config);
  if ((flags & 0x01) == 0) ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("ECHOMAIL.BBS") == echomail);
  // The records a rewrite may touch: the last two of every listed message.
  std::set<unsigned> allowed;
  for (std::size_t at = 0; (flags & 0x01) == 0 && at + 1 < echomail.size(); at += layout::kListEntrySize) {
    const std::size_t header = U16At(echomail, at) * layout::kHeaderSize;
    if (header + layout::kHeaderSize > headers.size()) break;
    const unsigned first = U16At(headers, header + layout::kFirstBlock);
    const unsigned count = U16At(headers, header + layout::kBlockCount);
    if (count == 0 || first + count - 1 > 0xFFFF) continue;
    allowed.insert(first + count - 1);
    if (count >= 2) allowed.insert(first + count - 2);
  }
  const std::string after = fuzz::ReadScratchFile("MSGTXT.BBS");
  ZELPOR_FUZZ_CHECK(after.size() == texts.size());
  constexpr std::size_t kRecord = layout::kTextRecordSize;
  for (std::size_t record = 0; record * kRecord < texts.size(); ++record) {
    if (texts.compare(record * kRecord, kRecord, after, record * kRecord, kRecord) != 0)
      ZELPOR_FUZZ_CHECK(allowed.count(static_cast<unsigned>(record)) == 1);
  }
  const std::set<std::string> owned = {"ZELPOR.CTL", "MSGHDR.BBS", "MSGTXT.BBS", "ECHOMAIL.BBS",
                                       "CONFIG.BBS", "TRAFFIC.BBS", "ZELPOR.LOG", "R.TXT", "ZELPOR.UND"};
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDirectory())) {
    const std::string name = entry.path().filename().string();
    ZELPOR_FUZZ_CHECK(owned.count(name) == 1 || SameIgnoringCase(name, log_name) ||
                      SameIgnoringCase(name, report_name.substr(0, 30)));
  }
  return 0;
}
