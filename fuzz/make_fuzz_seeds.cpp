// make_fuzz_seeds DIR: writes a seed corpus for each fuzz target into
// DIR/<target>/, made from the fixtures the tests use: the sample base, the
// worked examples of the four tearing methods, and control files.
#include <filesystem>
#include <string>
#include <vector>

#include "journal/undo_log.h"
#include "sample/sample_base.h"

using namespace zelpor::sample;

namespace {

// The number becomes part of the file name, so within one target it must not repeat; main counts
// it up and starts again at 0 for the next target.
void Seed(const std::string& directory, const std::string& target, int n, const std::string& bytes) {
  WriteFile(directory + "/" + target + "/seed-" + std::to_string(n), bytes);
}

// The cast keeps the low 16 bits only: 400 is stored as it is, but 65536 would become 0, so a
// length passed here must stay below that to match the bytes that follow it.
std::string U16(unsigned value) {
  std::string bytes(2, '\0');
  PutU16At(bytes, 0, static_cast<std::uint16_t>(value));
  return bytes;
}

// F, R, then B and T interleaved byte by byte as their whole records.
std::string TearSeed(const std::string& f, const std::string& r, const std::string& b, const std::string& t) {
  // F and R are stored as length less one, so neither may be empty: "--- OLD" gives 6 and "--- NEW
  // 2.0" gives 10. B and T are stored as they are, since B may be empty. Each length has one byte,
  // so 255 is the most that B or T can have.
  std::string seed = {static_cast<char>(f.size() - 1), static_cast<char>(r.size() - 1), static_cast<char>(b.size()),
                      static_cast<char>(t.size())};
  seed += f + r;
  const std::string b_record = TextRecord(b);
  const std::string t_record = TextRecord(t);
  // Whole records go in, not just the used text, so this part has the same size in every seed:
  // twice kTextRecordSize.
  for (std::size_t i = 0; i < layout::kTextRecordSize; ++i) seed += std::string{b_record[i], t_record[i]};
  return seed;
}

// A whole undo log: a header, two entries (of one record and of two) and the
// mark of a complete run.
// An undo log of two entries and a complete mark, in the format given.
std::string UndoLogSeed(std::uint16_t format) {
  zelpor::UndoHeader header;
  header.format = format;
  header.traffic.length = 400;
  header.entries = 2;
  header.run_number = 7;
  std::vector<zelpor::UndoEntry> entries(2);
  for (std::uint32_t n = 1; n <= 2; ++n) {
    zelpor::UndoEntry& entry = entries[n - 1];
    // Entry 1 counts one record and entry 2 counts two. Both are given the numbers 9 and 10, but
    // the count of entry 1 covers only the 9. Texts are set for the first record alone, so the
    // second record of entry 2 keeps its default blocks.
    entry.count = static_cast<int>(n);
    entry.record[0] = 9;
    entry.record[1] = 10;
    entry.before[0] = zelpor::TextBlock(zelpor::Text("--- OLD\r"));
    entry.after[0] = zelpor::TextBlock(zelpor::Text("--- NEW\r"));
  }
  // Only kUndoFormat packs its entries here. For another format this stays empty, the header gets
  // an entries_bytes of 0, and the later loop writes each entry as a whole UndoRecord instead.
  std::vector<std::uint8_t> packed;
  for (std::uint32_t n = 1; n <= 2 && format == zelpor::kUndoFormat; ++n)
    zelpor::AppendUndoEntry(header, n, entries[n - 1], &packed);
  // The header comes first in the log but names the size of the packed entries, so they must be
  // packed before it is encoded.
  header.entries_bytes = static_cast<std::uint32_t>(packed.size());
  zelpor::UndoRecord record;
  zelpor::EncodeUndoHeader(header, record);
  std::string bytes(record.begin(), record.end());
  bytes.append(packed.begin(), packed.end());
  for (std::uint32_t n = 1; n <= 2 && format != zelpor::kUndoFormat; ++n) {
    // The one record buffer serves the header, each entry and the mark in turn, so its bytes are
    // appended before the next encoding overwrites them.
    zelpor::EncodeUndoEntry(header, n, entries[n - 1], record);
    bytes.append(record.begin(), record.end());
  }
  // The mark takes the number after the last entry: entries 1 and 2, then 3.
  zelpor::EncodeUndoMark(header, 3, zelpor::UndoMark::kRunComplete, record);
  return bytes + std::string(record.begin(), record.end());
}

// Every part is preceded by its length, with no separators, so the parts can be told apart only in
// this order. An empty part still leaves its length behind: the default names add one zero byte
// each.
std::string RunSeed(unsigned char flags, const BaseBuilder& base, const std::string& traffic,
                    const std::string& log_name = "", const std::string& report_name = "") {
  std::string seed(1, static_cast<char>(flags));
  for (const std::string& text : {std::string(kSampleFindString), std::string(kSampleReplaceString)})
    seed += static_cast<char>(text.size()) + text;
  const std::string headers = base.Headers();
  const std::string texts = base.Texts();
  const std::string echomail = base.Echomail();
  const std::string config = base.Config();
  seed += U16(static_cast<unsigned>(headers.size())) + headers;
  // The texts are counted in units of four bytes, so 1024 bytes are stored as 256 and up to 262140
  // bytes fit a 16-bit length. A size that is not a multiple of four would be rounded down.
  seed += U16(static_cast<unsigned>(texts.size() / 4)) + texts;
  seed += U16(static_cast<unsigned>(echomail.size())) + echomail;
  seed += U16(static_cast<unsigned>(config.size())) + config;
  seed += U16(static_cast<unsigned>(traffic.size())) + traffic;
  for (const std::string& name : {log_name, report_name}) seed += static_cast<char>(name.size()) + name;
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string directory = argv[1];

  int n = 0;
  // Besides the sample, these cover both orders of the keywords on one line, a keyword with no
  // value, lines ended by LF or CR alone, a tab before a value, byte 1A ahead of a keyword, bytes
  // above 127 and an empty file. The 70 spaces put the 11 letters of Find_String in columns 71 to
  // 81, across column 80.
  for (const std::string& control :
       {SampleControlFile(), std::string("Find_String --- A Replace_String --- B\r\n"),
        std::string("Replace_String --- B Find_String --- A\r\nQuickBBS_Path\r\n"),
        std::string("QuickBBS_Path D:\\QBBS\nLogFile_Path  Z.LOG  \nFind_String \t--- OLD\n"),
        std::string("Find_String x\r\n\x1AReplace_String y\r\n"), std::string(70, ' ') + "Find_String abc\r\n",
        std::string("Replace_String \xC4\xC4\xC4 \xFE\r"), std::string()})
    Seed(directory, "control_file_fuzzer", n++, control);

  n = 0;
  const std::string f255(255, 'f');
  const std::string f = "--- OLD";
  const std::string r = "--- NEW 2.0";
  // With B empty, the tear line and the origin line are both in T.
  Seed(directory, "tear_rules_fuzzer", n++, TearSeed(f, r, "", "Hi there.\r\n--- OLD\r\n * Origin: Home\r\n"));
  // B is full at 240 + 15 = 255 bytes and holds the whole find string, while the origin line is
  // split. The replacement is 4 bytes longer, 11 against 7, so the result no longer fits B alone.
  Seed(directory, "tear_rules_fuzzer", n++, TearSeed(f, r, std::string(240, 'b') + "--- OLD\r\n * Ori", "gin: Home\r\n"));
  // Here the find string itself is split, 5 bytes in B and 2 in T.
  Seed(directory, "tear_rules_fuzzer", n++, TearSeed(f, r, std::string(250, 'b') + "--- O", "LD\r\n * Origin: Home\r\n"));
  // Again a full B, 233 + 22 bytes, but with the origin line split later, inside its text.
  Seed(directory, "tear_rules_fuzzer", n++, TearSeed(f, r, std::string(233, 'b') + "--- OLD\r\n * Origin: Ho", "me\r\n"));
  // The same split as two seeds before, with lines ended by CR alone.
  Seed(directory, "tear_rules_fuzzer", n++, TearSeed(f, r, std::string(250, 'b') + "--- O", "LD\r * Origin: x\r"));

  n = 0;
  const BaseBuilder sample = SampleBase();
  Seed(directory, "run_fuzzer", n++, RunSeed(0x00, sample, ""));
  // 402 bytes of traffic, where the next two seeds have exactly kTrafficSize.
  Seed(directory, "run_fuzzer", n++, RunSeed(0x02, sample, std::string(402, '\x01')));
  Seed(directory, "run_fuzzer", n++, RunSeed(0x02 | 0x08, sample, std::string(layout::kTrafficSize, '\0')));
  Seed(directory, "run_fuzzer", n++, RunSeed(0x01 | 0x02 | 0x04, sample, std::string(layout::kTrafficSize, '\x07')));
  // A log or a report named after a file of the base, in another case.
  Seed(directory, "run_fuzzer", n++, RunSeed(0x00, sample, "", "msgtxt.bbs"));
  Seed(directory, "run_fuzzer", n++, RunSeed(0x01 | 0x04, sample, "", "Z.LOG", "traffic.bbs"));
  // This time the report has the name of the log, not of a base file, again differing only in
  // case.
  Seed(directory, "run_fuzzer", n++, RunSeed(0x01 | 0x04, sample, "", "Z.LOG", "z.log"));
  BaseBuilder small;
  // The first two texts are full at 255 bytes, and "--- QuickBBS" is split between the second and
  // the third.
  small.Add({1, 0x20, 1, {f255, std::string(250, 'b') + "--- Q", "uickBBS 2.76\r * Origin: x (1:2/3)\r"}, {}, {}, {}, {}, {}, {}, {}});
  small.Add({2, 0x21, 2, {"--- QuickBBS 2.76\r"}, {}, {}, {}, {}, {}, {}, {}});
  // 65535, the largest 16-bit value, stands with a 2 where the other two messages leave these
  // fields empty, so adding the two goes past 16 bits.
  small.Add({3, 0x20, 201, {"x"}, std::uint16_t{65535}, std::uint16_t{2}, {}, {}, {}, {}, {}});
  Seed(directory, "run_fuzzer", n++, RunSeed(0x00, small, ""));
  // With an undo log of the base: a run that did not complete, then --undo
  // after a complete one; each entry names the last record of a listed message.
  for (const unsigned char undo_flags : {0x01, 0x01 | 0x02 | 0x04}) {
    std::string seed = RunSeed(0x02, sample, std::string(layout::kTrafficSize, '\x03'), "", "");
    // The undo part follows directly on the two empty names of RunSeed.
    seed += static_cast<char>(undo_flags);
    seed += U16(400) + std::string(layout::kTrafficSize, '\x01') + U16(9) + std::string(1, '\x02');
    for (unsigned header = 0; header < 2; ++header) {
      const std::string headers = sample.Headers();
      // First block plus block count less one: a message of 3 blocks from block 5 ends in block 7.
      const unsigned last = U16At(headers, header * layout::kHeaderSize + layout::kFirstBlock) +
                            U16At(headers, header * layout::kHeaderSize + layout::kBlockCount) - 1;
      // An entry holds the header's index, the header's own first two bytes and the last record,
      // then the old and new text, each with its length of 4 in front.
      seed += U16(header) + U16(U16At(headers, header * layout::kHeaderSize)) + std::string(1, '\x03') +
              std::string(1, '\x00') + U16(last) + std::string(1, '\x04') + "old\r" + std::string(1, '\x04') + "new\r";
    }
    Seed(directory, "run_fuzzer", n++, seed);
  }
  int undo_seed = 0;
  for (const std::uint16_t format : {zelpor::kUndoFormat, zelpor::kWholeEntriesUndoFormat}) {
    Seed(directory, "undo_log_fuzzer", undo_seed++, UndoLogSeed(format));
    std::string cut = UndoLogSeed(format);
    // This leaves exactly 1340 bytes: resize drops the tail of a longer log and adds zero bytes to
    // a shorter one.
    cut.resize(1040 + 300);
    Seed(directory, "undo_log_fuzzer", undo_seed++, cut);
  }
  return 0;
}
