// A whole run on a fuzzed message base: the four files and TRAFFIC.BBS are
// cut from the input and written to a scratch directory, and so, when the
// input asks, is an undo log made from it, with checksums that hold (or one
// byte changed after), and the run may be --undo, and may be previewed first:
// the preview writes nothing and ends with the run's status. Whatever they
// hold, the run ends with a status, and it writes nothing outside MSGTXT.BBS's last two
// records of listed messages and the records the undo log names, TRAFFIC.BBS,
// the undo log, the log and the report.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

#include "fuzz/scratch.h"
#include "fuzz/undo_seal.h"
#include "journal/undo_log.h"
#include "run/program.h"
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

// An undo log of the scratch base, from the input: its header, entries
// whose fields and texts the input gives, and the marks it asks for.
std::string UndoLogFrom(fuzz::FuzzInput& in, std::uint8_t undo_flags, std::set<unsigned>* named,
                        const std::string& headers, const std::string& base_texts) {
  UndoHeader header;
  struct stat directory;
  struct stat texts;
  if (::stat(fuzz::ScratchDirectory().c_str(), &directory) == 0) {
    header.base.directory_device = directory.st_dev;
    header.base.directory_inode = directory.st_ino;
  }
  if (::stat((fuzz::ScratchDirectory() + "/MSGTXT.BBS").c_str(), &texts) == 0) {
    header.base.text_device = texts.st_dev;
    header.base.text_inode = texts.st_ino;
  }
  if ((undo_flags & 0x20) != 0) ++header.base.text_inode;
  const unsigned length = in.U16();
  header.traffic.length = static_cast<std::uint16_t>(length >= 0xFF00 ? kNoTrafficFile : length % 402);
  const std::string traffic = in.Bytes(kTrafficRecordSize);
  std::copy(traffic.begin(), traffic.end(), header.traffic.record.begin());
  header.run_number = in.U16();
  header.reset = (in.Byte() & 1) != 0;
  if (header.reset) header.traffic.tail = in.Bytes(in.Byte() % 3 == 0 ? in.U16() % 2100 : 0);
  std::vector<UndoEntry> entries(in.Byte() % 8);
  for (UndoEntry& entry : entries) {
    entry.header_record = static_cast<std::uint16_t>(in.U16());
    entry.message_number = static_cast<std::int16_t>(in.U16());
    entry.board_number = in.Byte();
    // 0: a message counted without a rewrite.
    entry.count = in.Byte() % 3;
    entry.record[0] = entry.count == 0 ? 0 : static_cast<std::uint16_t>(in.U16());
    entry.record[1] = entry.count == 0 ? 0 : static_cast<std::uint16_t>(entry.record[0] + 1);
    // Often an entry of one of the base's own messages, whose records hold
    // what it says the run left, or what it says was there before: the
    // checks of the records are reached.
    const std::uint8_t own = in.Byte();
    const std::size_t message = entry.header_record * layout::kHeaderSize;
    const bool base_message = own % 4 != 0 && message + layout::kHeaderSize <= headers.size() && entry.count > 0;
    if (base_message) {
      entry.message_number = static_cast<std::int16_t>(U16At(headers, message + layout::kMessageNumber));
      const unsigned first = U16At(headers, message + layout::kFirstBlock);
      const unsigned blocks = U16At(headers, message + layout::kBlockCount);
      const unsigned last = first + (blocks > 0 ? blocks - 1 : 0);
      entry.record[0] = static_cast<std::uint16_t>(last - (entry.count - 1));
      entry.record[1] = entry.count == 2 ? static_cast<std::uint16_t>(entry.record[0] + 1) : 0;
    }
    for (int i = 0; i < entry.count; ++i) {
      named->insert(entry.record[i]);
      entry.before[i] = TextBlock(Text(in.Bytes(in.Byte()).c_str()));
      entry.after[i] = TextBlock(Text(in.Bytes(in.Byte()).c_str()));
      const std::size_t at = entry.record[i] * std::size_t{layout::kTextRecordSize};
      if (base_message && at + layout::kTextRecordSize <= base_texts.size()) {
        // 1: as the run left it; 2: as it was before; 3: half written.
        TextBlock now;
        std::memcpy(now.Storage(), base_texts.data() + at, layout::kTextRecordSize);
        const bool written = own % 4 == 1 || (own % 4 == 3 && i == 0);
        (written ? entry.after[i] : entry.before[i]) = now;
      }
    }
  }
  header.entries = static_cast<std::uint32_t>(entries.size());
  UndoRecord record;
  EncodeUndoHeader(header, record);
  std::string bytes(record.begin(), record.end());
  std::uint32_t n = 0;
  for (const UndoEntry& entry : entries) {
    EncodeUndoEntry(header, ++n, entry, record);
    bytes.append(record.begin(), record.end());
  }
  for (std::uint32_t part = 0; part < TailRecords(header.traffic.tail.size()); ++part) {
    EncodeUndoTail(header, ++n, part, record);
    bytes.append(record.begin(), record.end());
  }
  // The counters the run left, for the complete mark.
  std::array<std::uint8_t, kTrafficRecordSize> end{};
  const std::string end_bytes = in.Bytes(kTrafficRecordSize);
  std::copy(end_bytes.begin(), end_bytes.end(), end.begin());
  for (const auto& [flag, mark] : {std::pair{0x04, UndoMark::kRunComplete}, std::pair{0x08, UndoMark::kUndoBegan},
                                   std::pair{0x80, UndoMark::kUndoEnded}}) {
    if ((undo_flags & flag) == 0) continue;
    EncodeUndoMark(header, ++n, mark, record, &end);
    bytes.append(record.begin(), record.end());
  }
  if ((undo_flags & 0x10) != 0 && !bytes.empty()) {
    bytes[in.U16() % bytes.size()] ^= static_cast<char>(1 + in.Byte() % 255);
    // Most changes are given checksums that hold, so that they reach the
    // checks past the checksums; a cut leaves the log short.
    const std::uint8_t how = in.Byte();
    if (how % 8 != 0) fuzz::SealUndoLog(bytes);
    if (how % 5 == 0) bytes.resize(in.U16() % (bytes.size() + 1));
  }
  return bytes;
}

// Every file of the scratch directory with its bytes.
std::map<std::string, std::string> ScratchFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDirectory()))
    files[entry.path().filename().string()] = fuzz::ReadScratchFile(entry.path().filename().string());
  return files;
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
  const std::uint8_t undo_flags = in.Byte();
  std::set<unsigned> named;  // the records an entry of the undo log names
  if ((undo_flags & 0x01) != 0) fuzz::WriteScratchFile("ZELPOR.UND", UndoLogFrom(in, undo_flags, &named, headers, texts));
  std::vector<std::string> arguments;
  switch ((flags >> 2) & 3) {
    case 1: arguments = {"REPORT", report_name.empty() ? "R.TXT" : report_name}; break;
    case 2: arguments = {"RESET"}; break;
    case 3: arguments = {"REPORT"}; break;
    default: break;
  }
  // Options first, then "--": a report name such as "-" or "--" is a word of
  // the command tail, as the sysop typed it.
  arguments.insert(arguments.begin(), "--");
  if ((undo_flags & 0x02) != 0) arguments.insert(arguments.begin(), "--undo");

  fuzz::HostWithoutTerminal host(fuzz::ScratchDirectory());
  // The preview first, when the input asks: it writes nothing at all, and
  // ends with the status the run then ends with.
  int previewed = -1;
  if ((undo_flags & 0x40) != 0) {
    const std::map<std::string, std::string> before = ScratchFiles();
    std::vector<std::string> preview = arguments;
    preview.insert(preview.begin(), "--dry-run");
    previewed = RunZelpor(host, preview);
    ZELPOR_FUZZ_CHECK(ScratchFiles() == before);
  }
  const std::size_t given_undo = fuzz::ReadScratchFile("ZELPOR.UND").size();
  const int status = RunZelpor(host, arguments);
  ZELPOR_FUZZ_CHECK(status == 0 || (status >= 2 && status <= 162));
  ZELPOR_FUZZ_CHECK(previewed == -1 || previewed == status);
  // No undo log grows past what it holds: the one given and an undo's marks,
  // or one the run made of the list (no entry is larger than its head and
  // four records), the counters' tail and its marks.
  const auto undo_bounded = [&] {
    constexpr std::size_t kRecord = kUndoRecordSize;
    const std::size_t made = kRecord + (echomail.size() / 2) * (kEntryHeadSize + 4 * layout::kTextRecordSize) +
                             (traffic.size() / kTailPerRecord + 1) * kRecord + 3 * kRecord;
    return fuzz::ReadScratchFile("ZELPOR.UND").size() <= std::max(given_undo + 3 * kRecord, made);
  };
  ZELPOR_FUZZ_CHECK(undo_bounded());
  // An undo, then the night's run after it, on what it left.
  if ((undo_flags & 0x02) != 0) {
    const int after_undo = RunZelpor(host, {});
    ZELPOR_FUZZ_CHECK(after_undo == 0 || (after_undo >= 2 && after_undo <= 162));
    ZELPOR_FUZZ_CHECK(undo_bounded());
  }

  ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("MSGHDR.BBS") == headers);
  ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("CONFIG.BBS") == config);
  if ((flags & 0x01) == 0) ZELPOR_FUZZ_CHECK(fuzz::ReadScratchFile("ECHOMAIL.BBS") == echomail);
  // The records a rewrite may touch: the last two of every listed message.
  std::set<unsigned> allowed = named;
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
  // No run, and no stop, leaves a file under the names whole files are made under.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDirectory())) {
    const std::string name = entry.path().filename().string();
    ZELPOR_FUZZ_CHECK(owned.count(name) == 1 || SameIgnoringCase(name, log_name) ||
                      SameIgnoringCase(name, report_name.substr(0, 30)));
  }
  return 0;
}
