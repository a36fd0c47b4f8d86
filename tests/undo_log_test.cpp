// ZELPOR.UND through the real binary: a damaged or foreign undo log does no
// harm, a rerun knows what the last run wrote, and a run that changes nothing
// leaves the last undo log alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "journal/undo_log.h"
#include "dos/dos_error.h"
#include "sample/sample_base.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An undo log taken apart, to be changed and put together again with
// checksums that hold.
struct UndoFile {
  UndoHeader header;
  std::vector<UndoEntry> entries;
  std::vector<UndoMark> marks;  // after the entries
  bool has_end = false;          // the complete mark's counters
  std::array<std::uint8_t, kTrafficRecordSize> end{};

  static UndoFile Read(const std::string& bytes) {
    UndoFile file;
    UndoRecord record;
    std::copy_n(bytes.begin(), kUndoRecordSize, record.begin());
    std::uint16_t format = 0;
    EXPECT_EQ(DecodeUndoHeader(record, &file.header, &format), HeaderCheck::kGood);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::uint32_t n = 1; n <= file.header.entries; ++n) {
      file.entries.emplace_back();
      if (format == kUndoFormat) {
        const std::size_t at = EntryOffset(bytes, n);
        EXPECT_EQ(DecodeUndoEntryBytes(file.header, n, data + at, UndoEntrySize(data + at), &file.entries.back()),
                  EntryCheck::kGood);
        continue;
      }
      std::copy_n(bytes.begin() + static_cast<long>(n) * kUndoRecordSize, kUndoRecordSize, record.begin());
      EXPECT_EQ(DecodeUndoEntry(file.header, n, record, &file.entries.back()), EntryCheck::kGood);
    }
    const std::uint32_t first_mark = file.header.entries + 1;
    for (std::uint32_t n = first_mark; UndoRecordOffset(file.header, n) + kUndoRecordSize <= bytes.size(); ++n) {
      std::copy_n(bytes.begin() + static_cast<long>(UndoRecordOffset(file.header, n)), kUndoRecordSize,
                  record.begin());
      UndoMark mark;
      EXPECT_TRUE(DecodeUndoMark(file.header, n, record, &mark, &file.end, &file.has_end));
      file.marks.push_back(mark);
    }
    return file;
  }

  // Where entry n begins in the bytes of a log, whatever its format.
  static std::size_t EntryOffset(const std::string& bytes, std::uint32_t n) {
    UndoRecord record;
    std::copy_n(bytes.begin(), kUndoRecordSize, record.begin());
    UndoHeader header;
    std::uint16_t format = 0;
    DecodeUndoHeader(record, &header, &format);
    if (format != kUndoFormat) return n * kUndoRecordSize;
    std::size_t at = kUndoRecordSize;
    for (std::uint32_t k = 1; k < n; ++k) at += UndoEntrySize(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
    return at;
  }

  std::string Bytes() const {
    UndoHeader h = header;
    h.entries = static_cast<std::uint32_t>(entries.size());
    std::vector<std::uint8_t> packed;
    for (std::uint32_t n = 1; n <= entries.size() && h.format == kUndoFormat; ++n)
      AppendUndoEntry(h, n, entries[n - 1], &packed);
    h.entries_bytes = static_cast<std::uint32_t>(packed.size());
    UndoRecord record;
    EncodeUndoHeader(h, record);
    std::string bytes(record.begin(), record.end());
    bytes.append(packed.begin(), packed.end());
    for (std::uint32_t n = 1; n <= entries.size() && h.format != kUndoFormat; ++n) {
      EncodeUndoEntry(h, n, entries[n - 1], record);
      bytes.append(record.begin(), record.end());
    }
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EncodeUndoMark(h, static_cast<std::uint32_t>(entries.size() + 1 + i), marks[i], record, has_end ? &end : nullptr);
      bytes.append(record.begin(), record.end());
    }
    return bytes;
  }
};

// The records of a message, from the first listed in the base's entry n.
std::string MessageRecords(const std::string& texts, const UndoEntry& entry) {
  return texts.substr(entry.record[0] * std::size_t{256}, static_cast<std::size_t>(entry.count) * 256);
}

// The log as another base of the same shape would have it: each rewritten
// message's records held other text before and after the run.
void OtherTexts(UndoFile& file) {
  for (UndoEntry& entry : file.entries) {
    for (int i = 0; i < entry.count; ++i) {
      for (TextBlock* block : {&entry.before[i], &entry.after[i]}) block->Storage()[1] ^= 0x20;
    }
  }
}

TEST(UndoLogTest, ADamagedOrForeignUndoLogDoesNoHarm) {
  // Damage to the whole log, or to its second entry.
  struct Case {
    const char* what;
    std::function<void(std::string& bytes)> damage;
    const char* undo_line;    // --undo
    const char* repair_line;  // any other run; null where only --undo reads what is damaged
    bool whole_log = true;    // else only the second entry is refused
    int undo_status = dos_error::kUnreadableUndoLog;
    // A run stops before it changes anything beside an undo log it cannot
    // read; another base's is replaced.
    int run_status = dos_error::kUnreadableUndoLog;
  };
  const auto rewrite = [](std::function<void(UndoFile&)> change) {
    return [change](std::string& bytes) {
      UndoFile file = UndoFile::Read(bytes);
      change(file);
      bytes = file.Bytes();
    };
  };
  const Case cases[] = {
      {"another signature", [](std::string& b) { b[0] = 'X'; }, " * UNDO: ZELPOR.UND Is No Undo Log, Nothing Undone",
       " * REPAIR: ZELPOR.UND Is No Undo Log, Run Stopped"},
      // Shorter than its header: never taken as an empty log, which goes.
      {"cut to 500 bytes", [](std::string& b) { b.resize(500); }, " * UNDO: ZELPOR.UND Is No Undo Log, Nothing Undone",
       " * REPAIR: ZELPOR.UND Is No Undo Log, Run Stopped"},
      {"a newer format, 4", [](std::string& b) { b[4] = 4; },
       " * UNDO: ZELPOR.UND Is Of An Unknown Format, Nothing Undone",
       " * REPAIR: ZELPOR.UND Is Of An Unknown Format, Run Stopped"},
      // Another base of the same shape: the same list and headers, other
      // texts, in another directory or another MSGTXT.BBS.
      {"another base's", rewrite([](UndoFile& f) {
         ++f.header.base.directory_inode;
         OtherTexts(f);
       }),
       " * UNDO: ZELPOR.UND Belongs To Another Base, Nothing Undone",
       " * REPAIR: ZELPOR.UND Belongs To Another Base, Left As It Is", true, dos_error::kUnreadableUndoLog, 0},
      {"another MSGTXT.BBS's", rewrite([](UndoFile& f) {
         ++f.header.base.text_inode;
         OtherTexts(f);
       }),
       " * UNDO: ZELPOR.UND Belongs To Another Base, Nothing Undone",
       " * REPAIR: ZELPOR.UND Belongs To Another Base, Left As It Is", true, dos_error::kUnreadableUndoLog, 0},
      {"a bit of the header flipped", [](std::string& b) { b[100] ^= 0x08; },
       " * UNDO: ZELPOR.UND Is Damaged, Nothing Undone", " * REPAIR: ZELPOR.UND Is Damaged, Run Stopped"},
      {"a TRAFFIC.BBS length past 400", rewrite([](UndoFile& f) { f.header.traffic.length = 401; }),
       " * UNDO: ZELPOR.UND Is Damaged, Nothing Undone", " * REPAIR: ZELPOR.UND Is Damaged, Run Stopped"},
      {"a bit of the second entry flipped", [](std::string& b) { b[UndoFile::EntryOffset(b, 2) + 30] ^= 0x01; },
       " * UNDO: Entry 2 Of ZELPOR.UND Damaged, Skipped", " * REPAIR: Entry 2 Of ZELPOR.UND Damaged, Skipped", false, dos_error::kUndoLeftSomething, 0},
      {"the second entry with a count of 3", rewrite([](UndoFile& f) { f.entries[1].count = 3; }),
       " * UNDO: Entry 2 Of ZELPOR.UND Damaged, Skipped", " * REPAIR: Entry 2 Of ZELPOR.UND Damaged, Skipped", false, dos_error::kUndoLeftSomething, 0},
      {"the second entry naming records that are not its message's",
       rewrite([](UndoFile& f) {
         for (std::uint16_t& record : f.entries[1].record) record = static_cast<std::uint16_t>(record + 1);
       }),
       " ! MSG #102, Board #5 * DOS Programming * Not Its Records Now, Left Alone",
       " ! MSG #102, Board #5 * DOS Programming * Not Its Records Now, Left Alone", false, dos_error::kUndoLeftSomething, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Through --undo after a complete run; through the next run after one
    // that did not complete (its mark taken away); through the next run
    // after a complete one.
    for (const char* path : {"--undo", "the repair", "a normal run"}) {
      SCOPED_TRACE(path);
      Scenario s;
      SampleBase(s);
      const std::string before = s.Texts();
      ASSERT_EQ(s.Run().exit_status, 0);
      const std::string rewritten = s.Texts();
      const std::string traffic = s.Traffic();
      std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
      const UndoFile whole = UndoFile::Read(bytes);
      // Seven rewritten, and one counted that could not be.
      ASSERT_EQ(whole.entries.size(), 8u);
      ASSERT_EQ(whole.entries[1].message_number, 102);
      const bool undo = std::string(path) == "--undo";
      if (std::string(path) == "the repair") bytes.resize(bytes.size() - kUndoRecordSize);
      c.damage(bytes);
      s.dir.Write("bbs/ZELPOR.UND", bytes);
      const BinaryRun run = s.Run(undo ? Lines{"--undo"} : Lines{});
      EXPECT_EQ(run.exit_status, undo ? c.undo_status : c.run_status) << run.standard_output << run.standard_error;
      const Lines body = s.Body();
      const bool read_entries = undo || std::string(path) == "the repair";
      if (c.whole_log) {
        EXPECT_TRUE(Has(body, undo ? c.undo_line : c.repair_line)) << ::testing::PrintToString(body);
        EXPECT_EQ(s.Texts(), rewritten) << "nothing is put back";
        if (undo) {
          EXPECT_EQ(s.Traffic(), traffic) << "nor the counters";
        }
        EXPECT_NE(run.standard_error.find("zelpor: ZELPOR.UND ("), std::string::npos) << run.standard_error;
        EXPECT_EQ(run.standard_error.find("nothing to undo: there is no"), std::string::npos) << run.standard_error;
        if (undo || c.run_status != 0) {
          EXPECT_EQ(s.dir.Read("bbs/ZELPOR.UND"), bytes) << "the refused log is kept";
          EXPECT_EQ(s.Traffic(), traffic) << "the counters are as they were";
        }
        if (!undo && c.run_status != 0) {
          EXPECT_NE(run.standard_error.find("move ZELPOR.UND aside (error 65)"), std::string::npos) << run.standard_error;
          EXPECT_EQ(SplitLines(s.Log()).back(), c.repair_line) << "the run stopped there";
        }
        continue;
      }
      EXPECT_EQ(Has(body, undo ? c.undo_line : c.repair_line), read_entries) << ::testing::PrintToString(body);
      const std::string now = s.Texts();
      if (undo) {
        // The message left alone keeps its count, and only its: the base had
        // no counters before the run. The undo log is kept, so that nothing
        // in it is lost.
        std::string counted(layout::kTrafficSize, '\0');
        PutU16At(counted, layout::Counter(5), 1);
        EXPECT_EQ(s.Traffic(), counted);
        EXPECT_TRUE(s.dir.Exists("bbs/ZELPOR.UND"));
        EXPECT_TRUE(Has(body, " * UNDO: ZELPOR.UND Kept: 1 Message Left As It Was")) << ::testing::PrintToString(body);
      }
      // The refused entry's message keeps what the run wrote; the others
      // are put back (and, by the run that repairs, written again).
      EXPECT_EQ(MessageRecords(now, whole.entries[1]), MessageRecords(rewritten, whole.entries[1]));
      for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        if (i == 1) continue;
        EXPECT_EQ(MessageRecords(now, whole.entries[i]),
                  MessageRecords(undo ? before : rewritten, whole.entries[i]))
            << "entry " << i + 1;
      }
    }
  }
}

// An undo log whose every entry is damaged (or spliced from another base's)
// puts back nothing, takes no count away, says so with its status, and is
// kept: those rewrites can still be undone once the log is mended.
TEST(UndoLogTest, AnUndoLogWhoseEveryEntryIsDamagedTakesNothingBack) {
  // With the run's complete mark whole (the counters it left) and damaged
  // too: no counter is written that the log does not give.
  for (const bool mark_damaged : {false, true}) {
    SCOPED_TRACE(mark_damaged ? "the complete mark damaged too" : "the complete mark whole");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string texts = s.Texts();
    const std::string traffic = s.Traffic();
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    const UndoFile file = UndoFile::Read(bytes);
    const std::size_t damaged = file.entries.size() + (mark_damaged ? 1 : 0);
    for (std::uint32_t n = 1; n <= damaged; ++n) {
      const bool entry = n <= file.entries.size();
      bytes[entry ? UndoFile::EntryOffset(bytes, n) + 30 : UndoRecordOffset(file.header, n) + 300] ^= 0x01;
    }
    s.dir.Write("bbs/ZELPOR.UND", bytes);
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, dos_error::kUndoLeftSomething);
    EXPECT_NE(undo.standard_output.find("0 messages put back, 8 left alone"), std::string::npos)
        << undo.standard_output;
    EXPECT_TRUE(s.Texts() == texts);
    EXPECT_EQ(s.Traffic(), traffic) << "every message keeps its count";
    EXPECT_TRUE(s.dir.Exists("bbs/ZELPOR.UND"));
  }
}

// A run killed while it wrote its files whole under names of their own
// leaves them there; --undo clears them and puts the last run back.
TEST(UndoLogTest, AnUndoClearsWhatAKilledRunLeftUnderItsOwnNames) {
  Scenario s;
  SampleBase(s);
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  s.dir.Write("bbs/ZELPOR.$$$", std::string(kUndoRecordSize / 2, 'u'));
  s.dir.Write("bbs/TRAFFIC.$$$", std::string(100, '\0'));
  const BinaryRun undo = s.Run({"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
  EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.$$$"));
  EXPECT_FALSE(s.dir.Exists("bbs/TRAFFIC.$$$"));
  EXPECT_TRUE(s.Texts() == before);
}

// A night killed after its entries, before its complete mark: its log is
// whole, and the repair says it puts back an interrupted run, never that
// the log is cut short.
TEST(UndoLogTest, AnInterruptedNightsLogIsWholeAndRepairedAsSuch) {
  Scenario s;
  SampleBase(s);
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  const std::string rewritten = s.Texts();
  std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
  bytes.resize(bytes.size() - kUndoRecordSize);
  s.dir.Write("bbs/ZELPOR.UND", bytes);
  ASSERT_EQ(s.Run().exit_status, 0);
  const Lines body = s.Body();
  EXPECT_TRUE(Has(body, " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed")) << ::testing::PrintToString(body);
  for (const std::string& line : body) EXPECT_EQ(line.find("Cut Short"), std::string::npos) << line;
  EXPECT_TRUE(s.Texts() == rewritten);
}

// A header whose checksum holds but that names 4 294 967 295 entries: the
// entries past the end are counted in one step, for --undo and for the
// repair that every run makes.
TEST(UndoLogTest, AHeaderNamingMoreEntriesThanTheFileHoldsIsReadAtOnce) {
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "--undo" : "a normal run");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    UndoRecord header;
    std::copy_n(bytes.begin(), kUndoRecordSize, header.begin());
    for (int i = 0; i < 4; ++i) header[416 + static_cast<std::size_t>(i)] = 0xFF;
    SealUndoHeader(header);
    std::copy(header.begin(), header.end(), bytes.begin());
    s.dir.Write("bbs/ZELPOR.UND", bytes);
    const BinaryRun run = RunZelporBinaryAtMost(30, s.dir.path(), undo ? Lines{"--undo"} : Lines{});
    EXPECT_EQ(run.exit_status, undo ? dos_error::kUndoLeftSomething : 0) << run.standard_error;
    EXPECT_TRUE(Has(s.Body(), std::string(undo ? " * UNDO: " : " * REPAIR: ") +
                                  "ZELPOR.UND Is Cut Short: Names 4294967295 Entries, Holds 8"))
        << ::testing::PrintToString(s.Body());
    if (undo) {
      EXPECT_NE(run.standard_output.find("7 messages put back, 4294967287 left alone"), std::string::npos)
          << run.standard_output;
    }
  }
}

// The counters of TRAFFIC.BBS that are not zero, by board, and its length.
std::string Counts(const std::string& traffic) {
  std::string counts = std::to_string(traffic.size()) + " bytes:";
  for (std::size_t at = 0; at + 1 < std::min<std::size_t>(traffic.size(), kTrafficRecordSize); at += 2) {
    const int count = static_cast<unsigned char>(traffic[at]) | static_cast<unsigned char>(traffic[at + 1]) << 8;
    if (count != 0) counts += " " + std::to_string(at / 2 + 1) + ": " + std::to_string(count);
  }
  return counts;
}

// ZELPOR.UND cut anywhere past its header (a restore that ran out of disk, a
// copy cut short), or a header that names more entries than the file holds:
// --undo and the run after it, or the run alone, end; the log never grows
// past what the run wrote and the undo's two marks; and after the run the
// texts and the counters are what one whole night leaves, whatever the undo
// could take back: a message left alone keeps its count, and is not counted
// again.
// What one whole night over the sample base leaves, and the bound no undo
// log after it may grow past: what the run wrote and an undo's two marks.
struct WholeNight {
  std::string texts;
  std::string traffic;
  std::string log;
  std::size_t bound;
};
const WholeNight& SampleNight() {
  static const WholeNight night = [] {
    Scenario alone;
    SampleBase(alone);
    EXPECT_EQ(alone.Run().exit_status, 0);
    const std::string log = alone.dir.Read("bbs/ZELPOR.UND");
    return WholeNight{alone.Texts(), alone.Traffic(), log, log.size() + 2 * kUndoRecordSize};
  }();
  return night;
}

// A night, its undo log damaged, then --undo and a run after it or a run
// alone: each ends, the log never grows past its bound, and the texts and
// the counters are the whole night's.
void CheckDamagedNight(const std::string& what, const std::function<void(std::string& bytes)>& damage, bool undo) {
  SCOPED_TRACE(what + (undo ? ", --undo then a run" : ", a run"));
  const WholeNight& night = SampleNight();
  Scenario s;
  SampleBase(s);
  ASSERT_EQ(s.Run().exit_status, 0);
  std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
  damage(bytes);
  s.dir.Write("bbs/ZELPOR.UND", bytes);
  const auto size_now = [&s] { return s.dir.Exists("bbs/ZELPOR.UND") ? s.dir.Read("bbs/ZELPOR.UND").size() : 0; };
  if (undo) {
    const BinaryRun run = RunZelporBinaryAtMost(30, s.dir.path(), {"--undo"});
    ASSERT_NE(run.exit_status, 137) << "--undo did not end";
    EXPECT_TRUE(run.exit_status == 0 || run.exit_status == dos_error::kUndoLeftSomething) << run.standard_error;
    EXPECT_LE(size_now(), night.bound);
  }
  const BinaryRun run = RunZelporBinaryAtMost(30, s.dir.path(), {});
  ASSERT_NE(run.exit_status, 137) << "the run did not end";
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_LE(size_now(), night.bound);
  EXPECT_TRUE(s.Texts() == night.texts);
  EXPECT_EQ(Counts(s.Traffic()), Counts(night.traffic));
}

// ZELPOR.UND cut anywhere past its header (a restore that ran out of disk, a
// copy cut short), or a header that names more entries than the file holds:
// whatever the undo could take back, a message left alone keeps its count,
// and is not counted again.
TEST(UndoLogTest, ACutOrOvernamingUndoLogNeverGrowsAndCountsEachMessageOnce) {
  const std::string& whole = SampleNight().log;
  // In the first entry, around every entry's start and inside it, and in
  // the complete mark.
  std::set<std::size_t> sizes;
  for (std::size_t size = kUndoRecordSize; size <= kUndoRecordSize + kEntryHeadSize; size += 4) sizes.insert(size);
  for (std::uint32_t n = 2; n <= UndoFile::Read(whole).entries.size(); ++n) {
    for (const std::size_t past : {0, 1, 23, 200}) sizes.insert(UndoFile::EntryOffset(whole, n) + past);
  }
  for (const std::size_t short_by : {1, 500, 1039, 1040, 1041}) sizes.insert(whole.size() - short_by);
  for (const std::size_t size : sizes) {
    for (const bool undo : {true, false})
      CheckDamagedNight("cut to " + std::to_string(size), [size](std::string& b) { b.resize(size); }, undo);
  }
  for (const std::uint32_t names : {65537u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const auto overname = [names](std::string& b) {
      UndoRecord header;
      std::copy_n(b.begin(), kUndoRecordSize, header.begin());
      for (int i = 0; i < 4; ++i) header[416 + static_cast<std::size_t>(i)] = (names >> (8 * i)) & 0xFF;
      SealUndoHeader(header);
      std::copy(header.begin(), header.end(), b.begin());
    };
    for (const bool undo : {true, false}) CheckDamagedNight("a header naming " + std::to_string(names), overname, undo);
  }
  // The same, with entries that cannot be followed past the first: the
  // header is believed for no more entries than its bytes can hold.
  const auto overname_and_damage = [](std::string& b) {
    for (const std::uint32_t n : {2u, 3u}) b[UndoFile::EntryOffset(b, n) + 13] ^= 0x01;
    UndoRecord header;
    std::copy_n(b.begin(), kUndoRecordSize, header.begin());
    for (int i = 0; i < 4; ++i) header[416 + static_cast<std::size_t>(i)] = 0xFF;
    SealUndoHeader(header);
    std::copy(header.begin(), header.end(), b.begin());
  };
  for (const bool undo : {true, false})
    CheckDamagedNight("a header naming 4294967295, entries 2 and 3 damaged", overname_and_damage, undo);
}

// An undo log that an earlier release grew into a sparse file of hundreds of
// gigabytes past its marks: the marks are read from where they stand, and
// what lies further on is never read through, so --undo and a run end.
TEST(UndoLogTest, AnUndoLogGrownPastItsMarksIsNotReadThrough) {
  constexpr off_t kGrown = off_t{200} * 1000 * 1000 * 1000;
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "--undo" : "a run");
    Scenario s;
    SampleBase(s);
    const std::string before = s.Texts();
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string rewritten = s.Texts();
    if (::truncate(s.dir.PathOf("bbs/ZELPOR.UND").c_str(), kGrown) != 0)
      GTEST_SKIP() << "this file system holds no sparse file of " << kGrown << " bytes";
    const BinaryRun run = RunZelporBinaryAtMost(30, s.dir.path(), undo ? Lines{"--undo"} : Lines{});
    ASSERT_NE(run.exit_status, 137) << "it did not end";
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(s.Texts() == (undo ? before : rewritten));
    if (undo) {
      EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND")) << "every message put back, the log removed";
    } else {
      struct stat st;
      ASSERT_EQ(::stat(s.dir.PathOf("bbs/ZELPOR.UND").c_str(), &st), 0);
      EXPECT_EQ(st.st_size, kGrown) << "a rerun that changes nothing leaves the log alone";
    }
  }
}

// The same, cut every few bytes from its header to its end, through --undo
// and the run after it; in four parts, which run side by side.
class CutEveryFewBytesTest : public ::testing::TestWithParam<int> {};
TEST_P(CutEveryFewBytesTest, ACutUndoLogNeverGrowsAndCountsEachMessageOnce) {
  constexpr std::size_t kStep = 23;
  constexpr int kParts = 4;
  const std::size_t whole = SampleNight().log.size();
  int k = 0;
  for (std::size_t size = kUndoRecordSize; size < whole; size += kStep, ++k) {
    if (k % kParts != GetParam()) continue;
    CheckDamagedNight("cut to " + std::to_string(size), [size](std::string& b) { b.resize(size); }, true);
  }
}
INSTANTIATE_TEST_SUITE_P(UndoLogTest, CutEveryFewBytesTest, ::testing::Range(0, 4));

// Entries of a complete night's log damaged: --undo takes back what it can
// read, the messages of the damaged entries keep what the run wrote and
// their counts, and the run after it counts each message once, as one whole
// night does.
TEST(UndoLogTest, AfterAnUndoOfADamagedLogEachMessageIsCountedOnce) {
  Scenario alone;
  SampleBase(alone);
  ASSERT_EQ(alone.Run().exit_status, 0);
  // Entry 5 is the message counted without a rewrite; 9 is the complete
  // mark, which holds the counters the run left.
  for (const std::vector<std::uint32_t>& damaged :
       std::vector<std::vector<std::uint32_t>>{{2, 3}, {5}, {1, 8}, {4, 5, 6}, {2, 3, 4, 9}, {2, 3, 9}, {9}}) {
    SCOPED_TRACE(::testing::PrintToString(damaged));
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    const UndoFile whole = UndoFile::Read(bytes);
    ASSERT_EQ(whole.entries[4].count, 0);
    for (const std::uint32_t n : damaged) {
      const bool entry = n <= whole.entries.size();
      bytes[entry ? UndoFile::EntryOffset(bytes, n) + 13 : UndoRecordOffset(whole.header, n) + 300] ^= 0x01;
    }
    s.dir.Write("bbs/ZELPOR.UND", bytes);
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, damaged == std::vector<std::uint32_t>{9} ? 0 : dos_error::kUndoLeftSomething)
        << undo.standard_error;
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(s.Texts() == alone.Texts());
    EXPECT_EQ(Counts(s.Traffic()), Counts(alone.Traffic()));
  }
}

// A stamp that ends as the text before it does ("2.76"): each entry still
// gives back what the run wrote, the run writes what it planned, and --undo
// puts every rewrite back.
TEST(UndoLogTest, AStampThatEndsAsTheTearLineDoesIsUndoneWhole) {
  Scenario s;
  SampleBase(s);
  s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path bbs", std::string("Find_String ") + sample::kSampleFindString,
                                         "Replace_String --- QuickBBS 2.76 * Zelpor 2.76"}));
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  const std::string texts = s.Texts();
  const UndoFile log = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
  int stamped = 0;
  for (const UndoEntry& entry : log.entries) {
    if (entry.count == 0) continue;
    ++stamped;
    // The records as the run wrote them are the ones the entry gives back.
    for (int i = 0; i < entry.count; ++i) {
      EXPECT_EQ(std::memcmp(entry.after[i].Storage(), texts.data() + entry.record[i] * std::size_t{256}, 256), 0)
          << "message " << entry.message_number;
    }
  }
  EXPECT_EQ(stamped, 7);
  EXPECT_NE(texts.find("--- QuickBBS 2.76 * Zelpor 2.76\r"), std::string::npos);
  const BinaryRun undo = s.Run({"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
  EXPECT_NE(undo.standard_output.find("7 messages put back, 0 left alone"), std::string::npos) << undo.standard_output;
  EXPECT_TRUE(s.Texts() == before);
}

// ZELPOR.UND of no bytes (a run of an older release killed right after it
// made the file) names no change: it goes, the log says so, the run goes on.
TEST(UndoLogTest, AnEmptyUndoLogIsRemovedAndTheRunGoesOn) {
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "--undo" : "a normal run");
    Scenario s;
    SampleBase(s);
    s.dir.Write("bbs/ZELPOR.UND", "");
    const BinaryRun run = s.Run(undo ? Lines{"--undo"} : Lines{});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(Has(s.Body(), std::string(undo ? " * UNDO: " : " * REPAIR: ") + "ZELPOR.UND Was Empty, Removed"))
        << ::testing::PrintToString(s.Body());
    if (undo) {
      EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
      EXPECT_NE(run.standard_error.find("nothing to undo"), std::string::npos);
    } else {
      EXPECT_TRUE(Has(s.Body(), " % MSG #101, Board #3 * FidoNet Sysops * Normal Done."));
      EXPECT_GT(s.dir.Read("bbs/ZELPOR.UND").size(), 0u) << "the run's own";
    }
  }
}

// A listed message that fails without a record read (its records past
// record 65535, or none): a rerun the same night changes nothing, and the
// undo gives the base back.
TEST(UndoLogTest, ARerunOverAMessageWhoseRecordsCannotBeReadChangesNothing) {
  struct Case {
    const char* what;
    std::uint16_t first_block;
    std::uint16_t block_count;
  };
  for (const Case& c : {Case{"records past 65535", 65535, 2}, Case{"no records", 0, 0}}) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.base.Board(1, "General");
    s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home\r"}});
    s.base.Add({.number = 2, .board = 1, .records = {"Odd.\r--- OLD\r"}, .first_block = c.first_block,
                .block_count = c.block_count});
    s.WriteBase();
    s.WriteStandardControl();
    const auto before = s.dir.Contents();
    ASSERT_EQ(s.Run().exit_status, 0);
    ASSERT_TRUE(Has(s.Body(), " ! MSG #2, Board #1 * General * Processing Failed")) << ::testing::PrintToString(s.Body());
    const std::string traffic = s.Traffic();
    const std::string log = s.dir.Read("bbs/ZELPOR.UND");
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_EQ(s.Traffic(), traffic) << "counted once";
    EXPECT_TRUE(s.dir.Read("bbs/ZELPOR.UND") == log) << "the night's undo log kept";
    ASSERT_EQ(s.Run({"--undo"}).exit_status, 0);
    auto now = s.dir.Contents();
    now.erase("ZELPOR.LOG");
    auto was = before;
    was.erase("ZELPOR.LOG");
    EXPECT_TRUE(now == was) << "the base as before the night";
  }
}

// The undo log of the release before this one lists no message it counted
// without a rewrite: a rerun over the same list knows them by the night's
// counters, and counts them once.
TEST(UndoLogTest, ARerunAfterTheLastReleasesNightCountsAFailedMessageOnce) {
  struct Case {
    const char* what;
    bool reset;          // the night was a RESET over counters that were not zeros
    bool edited;         // the first message rewritten on board 3 has lost its tear line since
    int board_3_after;   // what the rerun adds on board 3
  };
  const Case cases[] = {
      {"a night", false, false, 0},
      {"a RESET night", true, false, 0},
      // The night counted one message of board 3 that it could not rewrite;
      // now two there cannot be: one of them is counted.
      {"a rewritten message that cannot be rewritten now", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SampleBase(s);
    if (c.reset) {
      std::string counters(layout::kTrafficSize, '\0');
      for (int board = 1; board <= 8; ++board) PutU16At(counters, layout::Counter(board), 20 + board);
      s.dir.Write("bbs/TRAFFIC.BBS", counters);
    }
    ASSERT_EQ(s.Run(c.reset ? Lines{"RESET"} : Lines{}).exit_status, 0);
    std::string traffic = s.Traffic();
    UndoFile file = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
    ASSERT_TRUE(file.has_end);
    const auto counted_only = [](const UndoEntry& entry) { return entry.count == 0; };
    ASSERT_EQ(std::count_if(file.entries.begin(), file.entries.end(), counted_only), 1);
    if (c.edited) {
      const UndoEntry& first = file.entries[0];
      ASSERT_EQ(first.message_number, 101);
      std::string texts = s.Texts();
      const std::size_t at = texts.find("--- QuickBBS 2.76 * Zelpor", first.record[0] * std::size_t{256});
      ASSERT_LT(at, (first.record[0] + 1) * std::size_t{256});
      texts.replace(at, 4, "xxxx");
      s.dir.Write("bbs/MSGTXT.BBS", texts);
    }
    file.entries.erase(std::remove_if(file.entries.begin(), file.entries.end(), counted_only), file.entries.end());
    s.dir.Write("bbs/ZELPOR.UND", file.Bytes());
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(Has(s.Body(), " ! MSG #105, Board #3 * FidoNet Sysops * Processing Failed"))
        << ::testing::PrintToString(s.Body());
    PutU16At(traffic, layout::Counter(3), static_cast<std::uint16_t>(U16At(traffic, layout::Counter(3)) + c.board_3_after));
    EXPECT_EQ(Counts(s.Traffic()), Counts(traffic)) << "counted once";
  }
}

// A RESET over the same list counts from zero: its failing message, which
// the night before counted, is not counted again, and neither by a rerun
// after the RESET; --undo of the RESET gives the night's counters back.
TEST(UndoLogTest, ARerunAfterARESETOverTheSameListCountsNothing) {
  Scenario s;
  SampleBase(s);
  ASSERT_EQ(s.Run().exit_status, 0);
  const std::string night = s.Traffic();
  ASSERT_EQ(s.Run({"RESET"}).exit_status, 0);
  const std::string zeros(layout::kTrafficSize, '\0');
  EXPECT_EQ(Counts(s.Traffic()), Counts(zeros));
  for (int rerun = 1; rerun <= 2; ++rerun) {
    SCOPED_TRACE("rerun " + std::to_string(rerun));
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(Has(s.Body(), " ! MSG #105, Board #3 * FidoNet Sysops * Processing Failed"))
        << ::testing::PrintToString(s.Body());
    EXPECT_EQ(Counts(s.Traffic()), Counts(zeros)) << "counted after the RESET";
  }
  const BinaryRun undo = s.Run({"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
  EXPECT_EQ(s.Traffic(), night);
}

// A complete night's undo log cut short since (its complete mark lost with
// the entries past the cut): the repair puts back the whole entries, and
// the messages past the cut keep the counts the night gave them, so the
// night and its repair count as the night alone.
TEST(UndoLogTest, ACompleteNightsLogCutShortKeepsTheCountsPastTheCut) {
  Scenario alone;
  SampleBase(alone);
  ASSERT_EQ(alone.Run().exit_status, 0);
  const std::string size = alone.dir.Read("bbs/ZELPOR.UND");
  const std::size_t entries = UndoFile::Read(size).entries.size();
  for (std::size_t whole = 1; whole < entries; ++whole) {
    SCOPED_TRACE(whole);
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    bytes.resize(UndoFile::EntryOffset(bytes, static_cast<std::uint32_t>(whole + 1)) + kEntryHeadSize / 2);
    s.dir.Write("bbs/ZELPOR.UND", bytes);
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(Has(s.Body(), " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed"))
        << ::testing::PrintToString(s.Body());
    EXPECT_TRUE(s.Texts() == alone.Texts());
    EXPECT_EQ(s.Traffic(), alone.Traffic());
  }
}

// An undo log cut short (a copy that stopped, a disk fault): the whole
// entries before the cut are used, the messages of the rest are left as they
// are, and the log and standard error say how many it names and holds.
TEST(UndoLogTest, ACutUndoLogIsUsedUpToItsCut) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "cut inside an entry" : "cut at an entry's start");
    for (const bool undo : {true, false}) {
      SCOPED_TRACE(undo ? "--undo" : "a normal run");
      Scenario s;
      SampleBase(s);
      const std::string before = s.Texts();
      ASSERT_EQ(s.Run().exit_status, 0);
      const std::string rewritten = s.Texts();
      std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
      const UndoFile whole = UndoFile::Read(bytes);
      bytes.resize(UndoFile::EntryOffset(bytes, 3) + (inside ? kEntryHeadSize + 100 : 0));
      s.dir.Write("bbs/ZELPOR.UND", bytes);
      const BinaryRun run = s.Run(undo ? Lines{"--undo"} : Lines{});
      EXPECT_EQ(run.exit_status, undo ? dos_error::kUndoLeftSomething : 0) << run.standard_error;
      const std::string prefix = undo ? " * UNDO: " : " * REPAIR: ";
      EXPECT_TRUE(Has(s.Body(), prefix + "ZELPOR.UND Is Cut Short: Names 8 Entries, Holds 2"))
          << ::testing::PrintToString(s.Body());
      EXPECT_NE(run.standard_error.find("is cut short: it names 8 entries and holds 2"), std::string::npos)
          << run.standard_error;
      const std::string now = s.Texts();
      for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        if (whole.entries[i].count == 0) continue;
        // Put back from the whole entries; the run that repairs writes them again.
        const bool put_back = undo && i < 2;
        EXPECT_EQ(MessageRecords(now, whole.entries[i]), MessageRecords(put_back ? before : rewritten, whole.entries[i]))
            << "entry " << i + 1;
      }
    }
  }
}

// A log cut short whose night's list is gone (exported, and removed by the
// packer): nothing would rewrite its messages again, so the repair keeps
// the rewrites it finds whole, and their counts, and puts back only a
// message left half written.
TEST(UndoLogTest, ACutLogWhoseListIsGoneKeepsItsNightsRewrites) {
  for (const bool half_written : {false, true}) {
    SCOPED_TRACE(half_written ? "the first message half written" : "every message whole");
    Scenario s;
    SampleBase(s);
    const std::string before = s.Texts();
    ASSERT_EQ(s.Run().exit_status, 0);
    std::string rewritten = s.Texts();
    const std::string traffic = s.Traffic();
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    const UndoFile whole = UndoFile::Read(bytes);
    bytes.resize(UndoFile::EntryOffset(bytes, 5) + 7);
    s.dir.Write("bbs/ZELPOR.UND", bytes);
    ASSERT_EQ(::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()), 0);
    // The first message rewritten across two records, ahead of the cut.
    const auto two = std::find_if(whole.entries.begin(), whole.entries.begin() + 4,
                                  [](const UndoEntry& e) { return e.count == 2; });
    ASSERT_NE(two, whole.entries.begin() + 4);
    const UndoEntry& first = *two;
    const std::size_t first_index = static_cast<std::size_t>(two - whole.entries.begin());
    if (half_written) {
      // Its second record as it was: the rewrite was cut between its two writes.
      rewritten.replace(first.record[1] * std::size_t{256}, 256, before, first.record[1] * std::size_t{256}, 256);
      s.dir.Write("bbs/MSGTXT.BBS", rewritten);
    }
    ASSERT_EQ(s.Run().exit_status, 0);
    const Lines body = s.Body();
    EXPECT_TRUE(Has(body, " * REPAIR: Its List Is Gone: Whole Rewrites Kept, TRAFFIC.BBS Left As It Is"))
        << ::testing::PrintToString(body);
    EXPECT_TRUE(Has(body, " * REPAIR: Half-Written Messages Put Back, ZELPOR.UND Removed"));
    const std::string put_back = "MSG #" + std::to_string(first.message_number) + ",";
    EXPECT_EQ(std::any_of(body.begin(), body.end(),
                          [&](const std::string& line) {
                            return line.find(put_back) != std::string::npos &&
                                   line.find("Interrupted Rewrite Put Back") != std::string::npos;
                          }),
              half_written);
    for (std::size_t i = 0; i < whole.entries.size(); ++i) {
      if (whole.entries[i].count == 0) continue;
      EXPECT_EQ(MessageRecords(s.Texts(), whole.entries[i]),
                MessageRecords(half_written && i == first_index ? before : rewritten, whole.entries[i]))
          << "entry " << i + 1;
    }
    EXPECT_EQ(s.Traffic(), traffic);
    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
  }
}

// The last release's undo log (format 1: no checksums, no header record, no
// mark), as that release wrote it.
std::string LastReleaseUndoLog(const UndoHeader& header, const std::vector<UndoEntry>& entries) {
  std::string bytes(kUndoRecordSize, '\0');
  bytes.replace(0, 4, "ZUND");
  PutU16At(bytes, 4, 1);
  PutU16At(bytes, 6, static_cast<std::uint16_t>(header.begin.year));
  bytes[8] = static_cast<char>(header.begin.month);
  bytes[9] = static_cast<char>(header.begin.day);
  PutU16At(bytes, 14, header.traffic.length);
  std::copy(header.traffic.record.begin(), header.traffic.record.end(), bytes.begin() + 16);
  for (const UndoEntry& entry : entries) {
    std::string record(kUndoRecordSize, '\0');
    record.replace(0, 2, "UE");
    PutU16At(record, 2, static_cast<std::uint16_t>(entry.message_number));
    record[4] = static_cast<char>(entry.board_number);
    record[5] = static_cast<char>(entry.count);
    for (int i = 0; i < entry.count; ++i) {
      PutU16At(record, static_cast<std::size_t>(6 + 2 * i), entry.record[i]);
      const auto* old_bytes = reinterpret_cast<const char*>(entry.before[i].Storage());
      const auto* new_bytes = reinterpret_cast<const char*>(entry.after[i].Storage());
      record.replace(static_cast<std::size_t>(16 + 512 * i), 256, old_bytes, 256);
      record.replace(static_cast<std::size_t>(272 + 512 * i), 256, new_bytes, 256);
    }
    bytes += record;
  }
  return bytes;
}

// The last release's run, killed at its k-th write: for each message the
// entry, then the records one at a time; nothing is synced and nothing after
// the kill is written. Answers whether the kill came before the run's end.
bool LastReleaseRunKilledAt(Scenario& s, const UndoHeader& header, const std::vector<UndoEntry>& entries, int k) {
  std::string texts = s.Texts();
  std::vector<UndoEntry> written;
  int writes = 0;
  bool killed = false;
  for (const UndoEntry& entry : entries) {
    if (++writes == k) {
      killed = true;
      break;
    }
    written.push_back(entry);
    for (int i = 0; i < entry.count && !killed; ++i) {
      if (++writes == k) {
        killed = true;
        break;
      }
      texts.replace(entry.record[i] * std::size_t{256}, 256,
                    reinterpret_cast<const char*>(entry.after[i].Storage()), 256);
    }
    if (killed) break;
  }
  s.dir.Write("bbs/MSGTXT.BBS", texts);
  s.dir.Write("bbs/ZELPOR.UND", LastReleaseUndoLog(header, written));
  return killed;
}

// An undo log of the format before this one, whose every entry holds the
// records as written whole, is read as it always was: --undo puts the night
// back, a rerun knows what it wrote, and an interrupted night is repaired;
// the next run that changes the base writes this format.
TEST(UndoLogTest, TheFormerFormatIsReadForUndoForARerunAndForTheRepair) {
  const auto former = [](Scenario& s) {
    UndoFile file = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
    file.header.format = kWholeEntriesUndoFormat;
    s.dir.Write("bbs/ZELPOR.UND", file.Bytes());
    ASSERT_EQ(UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND")).header.format, kWholeEntriesUndoFormat);
  };
  Scenario clean;
  SampleBase(clean);
  const std::string original = clean.Texts();
  ASSERT_EQ(clean.Run().exit_status, 0);
  const std::string rewritten = clean.Texts();
  const std::string counted = clean.Traffic();
  {
    SCOPED_TRACE("--undo");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    former(s);
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
    EXPECT_TRUE(s.Texts() == original);
    EXPECT_FALSE(s.dir.Exists("bbs/TRAFFIC.BBS")) << "none before the night";
  }
  {
    SCOPED_TRACE("a rerun");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    former(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(s.Texts() == rewritten);
    EXPECT_EQ(s.Traffic(), counted) << "nothing counted twice";
  }
  {
    SCOPED_TRACE("an interrupted night");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    // Its complete mark lost: the night did not complete.
    std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
    s.dir.Write("bbs/ZELPOR.UND", bytes.substr(0, bytes.size() - kUndoRecordSize));
    former(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_TRUE(Has(s.Body(), " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed"))
        << ::testing::PrintToString(s.Body());
    // Every entry is there: a log of a night that did not complete is whole.
    for (const std::string& line : s.Body()) EXPECT_EQ(line.find("Cut Short"), std::string::npos) << line;
    EXPECT_TRUE(s.Texts() == rewritten);
    EXPECT_EQ(s.Traffic(), counted);
    EXPECT_EQ(UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND")).header.format, kUndoFormat);
  }
  {
    SCOPED_TRACE("--undo that leaves a message alone keeps the log, marked, and a second changes nothing");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    former(s);
    const UndoFile log = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
    std::string texts = s.Texts();
    texts[log.entries[0].record[log.entries[0].count - 1] * std::size_t{256} + 1] = '#';
    s.dir.Write("bbs/MSGTXT.BBS", texts);
    EXPECT_EQ(s.Run({"--undo"}).exit_status, dos_error::kUndoLeftSomething);
    const std::string kept = s.dir.Read("bbs/ZELPOR.UND");
    EXPECT_EQ(UndoFile::Read(kept).marks,
              (std::vector<UndoMark>{UndoMark::kRunComplete, UndoMark::kUndoBegan, UndoMark::kUndoEnded}));
    const std::string undone = s.Texts();
    const BinaryRun again = s.Run({"--undo"});
    EXPECT_EQ(again.exit_status, dos_error::kUndoLeftSomething);
    EXPECT_NE(again.standard_error.find("was undone before"), std::string::npos) << again.standard_error;
    EXPECT_TRUE(s.Texts() == undone);
  }
}

TEST(UndoLogTest, TheLastReleasesUndoLogIsReadForTheRepairAndForUndo) {
  // What this release's run rewrites, as the last release's run would.
  Scenario clean;
  SampleBase(clean);
  const std::string original = clean.Texts();
  ASSERT_EQ(clean.Run().exit_status, 0);
  const std::string rewritten = clean.Texts();
  const UndoFile file = UndoFile::Read(clean.dir.Read("bbs/ZELPOR.UND"));
  std::vector<UndoEntry> entries;
  for (const UndoEntry& entry : file.entries) {
    if (entry.count > 0) entries.push_back(entry);
  }
  ASSERT_EQ(entries.size(), 7u);
  // A complete run of the last release, then --undo: every message back.
  {
    Scenario s;
    SampleBase(s);
    ASSERT_FALSE(LastReleaseRunKilledAt(s, file.header, entries, 1000));
    ASSERT_EQ(s.Texts(), rewritten);
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
    EXPECT_EQ(s.Texts(), original);
    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
    // And a normal run after a complete one leaves every message as it was.
    Scenario r;
    SampleBase(r);
    ASSERT_FALSE(LastReleaseRunKilledAt(r, file.header, entries, 1000));
    const BinaryRun run = r.Run();
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(r.Texts(), rewritten);
  }
  // Killed at every write, then this release's run: no message torn, each
  // rewritten once; and separately --undo: the base as before.
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("the last release killed at its write " + std::to_string(k));
    Scenario s;
    SampleBase(s);
    if (!LastReleaseRunKilledAt(s, file.header, entries, k)) break;
    ++kills;
    Scenario u;
    SampleBase(u);
    LastReleaseRunKilledAt(u, file.header, entries, k);
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(s.Texts(), rewritten);
    const BinaryRun undo = u.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
    EXPECT_EQ(u.Texts(), original);
  }
  EXPECT_GT(kills, 14);
}

TEST(UndoLogTest, ARerunLeavesAMessageAloneWhoseRecordsAreWhatTheRunWrote) {
  // A quoted tear line above the real one: the first run replaces the first
  // occurrence; the text rule alone would let a rerun replace the second.
  // First in the undo log, and after other entries.
  for (const int before : {0, 2}) {
    SCOPED_TRACE(std::to_string(before) + " messages before it");
    Scenario s;
    s.base.Board(2, "Fido Chat");
    for (int n = 1; n <= before; ++n)
      s.base.Add({.number = static_cast<std::int16_t>(10 + n), .board = 2, .records = {"Hi.\r--- OLD\r"}});
    s.base.Add({.number = 1, .board = 2, .records = {"> --- OLD\r--- OLD\r * Origin: Home\r"}});
    s.WriteBase();
    s.WriteStandardControl({"Replace_String --- OLD, twice"});
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string texts = s.Texts();
    const std::string traffic = s.Traffic();
    ASSERT_NE(texts.find("> --- OLD, twice\r--- OLD\r"), std::string::npos);
    for (int again = 2; again <= 3; ++again) {
      SCOPED_TRACE("run " + std::to_string(again));
      ASSERT_EQ(s.Run().exit_status, 0);
      EXPECT_EQ(s.Texts(), texts);
      EXPECT_EQ(s.Traffic(), traffic) << "not counted again";
      EXPECT_EQ(s.Body().back(), " ! MSG #1, Board #2 * Fido Chat * Already Rewritten");
    }
  }
}

TEST(UndoLogTest, OnlyARunThatChangesTheBaseReplacesTheUndoLog) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> before;  // after the first run
    Lines arguments;
    bool replaced;
  };
  const Case cases[] = {
      {"a rerun that rewrites nothing and counts nothing",
       [](Scenario& s) {
         // Only the rewritten messages listed: the failing ones, which a run
         // over another list counts, are not.
         std::string list;
         for (const UndoEntry& entry : UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND")).entries) {
           if (entry.count == 0) continue;
           list += static_cast<char>(entry.header_record & 0xFF);
           list += static_cast<char>(entry.header_record >> 8);
         }
         s.dir.Write("bbs/ECHOMAIL.BBS", list);
       },
       {}, false},
      {"a report", [](Scenario& s) { std::remove(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()); }, {"REPORT", "R.TXT"},
       false},
      {"a RESET without ECHOMAIL.BBS", [](Scenario& s) { std::remove(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()); },
       {"RESET"}, true},
      {"a rerun over the same list, with failing messages the first run counted", [](Scenario&) {}, {}, false},
      {"a run over another list that names a failing message again",
       [](Scenario& s) { s.dir.Write("bbs/ECHOMAIL.BBS", s.dir.Read("bbs/ECHOMAIL.BBS") + std::string(2, '\0')); },
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string undo_log = s.dir.Read("bbs/ZELPOR.UND");
    c.before(s);
    const std::string texts = s.Texts();
    const std::string traffic = s.Traffic();
    ASSERT_EQ(s.Run(c.arguments).exit_status, 0);
    EXPECT_EQ(s.dir.Read("bbs/ZELPOR.UND") != undo_log, c.replaced);
    if (!c.replaced) continue;
    // What replaced it gives back the counters, and holds no message of the
    // run before.
    ASSERT_EQ(s.Run({"--undo"}).exit_status, 0);
    EXPECT_EQ(s.Traffic(), traffic);
    EXPECT_EQ(s.Texts(), texts);
  }
}

TEST(UndoLogTest, AnOldUndoLogOfManyEntriesIsReplacedWhole) {
  // Twenty entries of another night, then a run of this night's seven.
  Scenario s;
  SampleBase(s);
  ASSERT_EQ(s.Run().exit_status, 0);
  UndoFile old = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
  while (old.entries.size() < 20) old.entries.push_back(old.entries[old.entries.size() % 7]);
  const std::string fresh_texts = [&] {
    Scenario t;
    SampleBase(t);
    return t.Texts();
  }();
  s.dir.Write("bbs/MSGTXT.BBS", fresh_texts);
  s.dir.Write("bbs/ZELPOR.UND", old.Bytes());
  ASSERT_EQ(s.Run().exit_status, 0);
  const UndoFile now = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
  EXPECT_EQ(now.entries.size(), 7u);
  EXPECT_EQ(now.marks, std::vector<UndoMark>{UndoMark::kRunComplete});
}

TEST(UndoLogTest, AMessageEditedAfterACompleteRunIsLeftAlone) {
  Scenario s;
  SampleBase(s);
  ASSERT_EQ(s.Run().exit_status, 0);
  const UndoFile log = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
  // The sysop edits the first rewritten message's last record.
  std::string texts = s.Texts();
  const std::size_t last = (log.entries[0].record[log.entries[0].count - 1]) * std::size_t{256};
  texts[last + 1] = '#';
  s.dir.Write("bbs/MSGTXT.BBS", texts);
  ASSERT_EQ(s.Run().exit_status, 0);
  EXPECT_EQ(s.Texts(), texts);
  for (const std::string& line : s.Body()) {
    EXPECT_EQ(line.find("Put Back"), std::string::npos) << line;
    EXPECT_EQ(line.find("REPAIR"), std::string::npos) << line;
  }
}

TEST(UndoLogTest, AnInterruptedRunIsPutBackAsFarAsMsgtxtReaches) {
  // MSGTXT.BBS cut to end exactly where the highest record an entry names
  // would begin, and the run that wrote it killed before its mark: the next
  // run leaves that message alone, puts back every other, and completes.
  Scenario s;
  SampleBase(s);
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
  const UndoFile log = UndoFile::Read(bytes);
  std::size_t highest = 0;
  std::size_t cut_entry = 0;
  for (std::size_t i = 0; i < log.entries.size(); ++i) {
    const UndoEntry& entry = log.entries[i];
    if (entry.count == 0) continue;  // a message counted without a rewrite names no record
    if (entry.record[entry.count - 1] >= highest) {
      highest = entry.record[entry.count - 1];
      cut_entry = i;
    }
  }
  const std::string texts = s.Texts();
  s.dir.Write("bbs/MSGTXT.BBS", texts.substr(0, highest * 256));
  s.dir.Write("bbs/ZELPOR.UND", bytes.substr(0, bytes.size() - kUndoRecordSize));
  s.dir.Write("bbs/ECHOMAIL.BBS", "");
  const BinaryRun run = s.Run();
  EXPECT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
  const std::string now = s.Texts();
  for (std::size_t i = 0; i < log.entries.size(); ++i) {
    if (i == cut_entry) continue;
    EXPECT_EQ(MessageRecords(now, log.entries[i]), MessageRecords(before, log.entries[i])) << "entry " << i + 1;
  }
  const Lines body = s.Body();
  const std::string left_alone = "MSG #" + std::to_string(log.entries[cut_entry].message_number) + ",";
  EXPECT_TRUE(std::any_of(body.begin(), body.end(), [&](const std::string& line) {
    return line.find(left_alone) != std::string::npos && line.find("Changed Since, Left Alone") != std::string::npos;
  })) << ::testing::PrintToString(body);
  EXPECT_TRUE(Has(body, " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed"));
}

TEST(UndoLogTest, OnlyWhatTheInterruptedRunWroteIsPutBack) {
  // Killed after its undo log took its name and before it wrote a record:
  // the next run puts nothing back and logs no message as put back.
  Scenario s;
  SampleBase(s);
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  const std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
  s.dir.Write("bbs/ZELPOR.UND", bytes.substr(0, bytes.size() - kUndoRecordSize));
  s.dir.Write("bbs/MSGTXT.BBS", before);
  ASSERT_EQ(s.Run().exit_status, 0);
  for (const std::string& line : s.Body()) EXPECT_EQ(line.find("Interrupted Rewrite Put Back"), std::string::npos) << line;
  EXPECT_TRUE(Has(s.Body(), " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed"));
}

TEST(UndoLogTest, AMessageWhoseHeaderNowNamesOtherRecordsIsRewrittenAfresh) {
  // After a complete run the board moves message 1's text to new records
  // (an edit), leaving the old ones as they were; its new text has the tear
  // line again. The undo log's entry no longer describes it.
  Scenario s;
  s.base.Board(1, "General");
  const int header = s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home\r"}});
  s.WriteBase();
  s.WriteStandardControl();
  ASSERT_EQ(s.Run().exit_status, 0);
  std::string texts = s.Texts();
  texts += sample::TextRecord("Edited.\r--- OLD\r * Origin: Home\r");
  s.dir.Write("bbs/MSGTXT.BBS", texts);
  std::string headers = s.dir.Read("bbs/MSGHDR.BBS");
  PutU16At(headers, static_cast<std::size_t>(header) * layout::kHeaderSize + layout::kFirstBlock,
           static_cast<std::uint16_t>(texts.size() / 256 - 1));
  s.dir.Write("bbs/MSGHDR.BBS", headers);
  ASSERT_EQ(s.Run().exit_status, 0);
  EXPECT_EQ(s.Body(), Lines{" % MSG #1, Board #1 * General * Normal Done."});
}

// MSGHDR.BBS cut since the run, just before an entry's header record: that
// message is no longer there to put back, and is left alone; the rest are
// put back.
TEST(UndoLogTest, AnEntryWhoseHeaderIsCutOffMsghdrIsLeftAlone) {
  Scenario s;
  SampleBase(s);
  const std::string before = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  const UndoFile log = UndoFile::Read(s.dir.Read("bbs/ZELPOR.UND"));
  const UndoEntry* last = nullptr;
  for (const UndoEntry& entry : log.entries) {
    if (entry.count > 0 && (last == nullptr || entry.header_record > last->header_record)) last = &entry;
  }
  ASSERT_NE(last, nullptr);
  const std::string headers = s.dir.Read("bbs/MSGHDR.BBS");
  s.dir.Write("bbs/MSGHDR.BBS", headers.substr(0, static_cast<std::size_t>(last->header_record) * layout::kHeaderSize));
  const BinaryRun run = s.Run({"--undo"});
  EXPECT_EQ(run.exit_status, dos_error::kUndoLeftSomething) << run.standard_output << run.standard_error;
  const std::string line = " ! MSG #" + std::to_string(last->message_number) + ", Board #" +
                           std::to_string(last->board_number);
  bool left_alone = false;
  for (const std::string& logged : s.Body())
    left_alone = left_alone || (logged.rfind(line, 0) == 0 &&
                                logged.find("* Not Its Records Now, Left Alone") != std::string::npos);
  EXPECT_TRUE(left_alone) << ::testing::PrintToString(s.Body());
  for (const UndoEntry& entry : log.entries) {
    if (&entry != last && entry.count > 0) {
      EXPECT_EQ(MessageRecords(s.Texts(), entry), MessageRecords(before, entry));
    }
  }
}

}  // namespace
}  // namespace zelpor::testing
