/*
 * Checks that an undo log gives back what was put into it and turns down anything altered. The
 * fixture builds a header and small entries, and each test encodes them, by the free functions or
 * through UndoLogWriter, and decodes them again. In between, tests flip bytes, change record
 * numbers or decode under another run's number. Checksums take in the run's number and the entry's
 * number, so both sides must use the same header and count entries from 1. The writer tests also
 * watch the directory and the host's trace for the order in which files appear, are synced and
 * take their names.
 */
#include "journal/undo_log.h"

#include <gtest/gtest.h>

#include <cstring>

#include "journal/undo_log_writer.h"

#include <algorithm>
#include "testing/files_and_markers.h"

namespace zelpor {
namespace {

// The directory, the DOS layer and the host whose trace is looked at come from the base class.
// What is added here are the values the tests start from and a way to read a finished log back.
class UndoLogTest : public testing::FilesAndMarkersTest {
 protected:
  static TextBlock Block(const char* text) { return TextBlock{Text(text)}; }

  static UndoHeader Header() {
    UndoHeader header;
    // The weekday stands fourth, ahead of the hour: this is weekday 3, 00:05:09. In the header
    // record the weekday comes last instead, at byte 13, so the two orders differ.
    header.begin = LocalTime{2026, 12, 24, 3, 0, 5, 9};
    header.traffic.length = kTrafficRecordSize;
    header.traffic.record[7] = 42;
    // The run's number goes into every entry's checksum, so an entry sealed under 77 does not hold
    // under 78.
    header.run_number = 77;
    header.base = {1, 2, 3, 4};
    return header;
  }

  // A count of 2 takes the given record and the one after it, a count of 1 the given record alone.
  // For a count of 0 the caller passes 0 as the first record, since such an entry names none.
  static UndoEntry Entry(std::int16_t number, std::uint16_t first, int count) {
    UndoEntry entry;
    entry.message_number = number;
    entry.board_number = 7;
    entry.count = count;
    entry.header_record = 12;
    entry.record[0] = first;
    // Two records must be neighbours in order, 9 and 10 for instance, or the decoder calls the
    // entry damaged. The unused second place stays 0.
    entry.record[1] = count == 2 ? static_cast<std::uint16_t>(first + 1) : 0;
    entry.before[0] = Block("old b");
    entry.after[0] = Block("new b");
    if (count == 2) {
      entry.before[1] = Block("old t");
      entry.after[1] = Block("new t");
    }
    return entry;
  }

  // Leaves the file open, because ReadUndoEntry fetches entries from it later. The caller closes
  // it before the log is read again.
  UndoLogContents Read(RecordFile& file) {
    file.Name(Text("ZELPOR.UND"));
    file.OpenRead(kUndoRecordSize);
    return ReadUndoLog(file);
  }
};

// Each field stands at the byte the format gives it, whoever reads the log:
// the encoder and the decoder share one table of offsets, so a slip in it
// would read back unseen.
TEST_F(UndoLogTest, TheHeaderHoldsEachFieldAtItsPlace) {
  UndoHeader header = Header();
  // Every byte of these numbers differs from its neighbours, so a swapped byte order or a field
  // written a few bytes off shows up as a wrong value.
  header.entries = 0x01020304;
  header.list_crc = 0x11121314;
  header.reset = true;
  header.has_list_crc = true;
  header.has_listed_headers = true;
  header.list_length = 0x21222324;
  header.headers_crc = 0x31323334;
  header.entries_bytes = 0x41424344;
  header.made_whole = true;
  header.made_entries = 0x51525354;
  // Only the length of the tail has a place in the header. tail_length is not set here, yet 0x0123
  // is expected at byte 464: the encoder takes it from the tail's own size.
  header.traffic.tail = std::string(0x0123, 'x');
  UndoRecord record;
  EncodeUndoHeader(header, record);
  // Offsets are plain numbers here and not the names of the shared table, which is what makes the
  // check independent. The flags at byte 460 are the four booleans set above, 1 + 2 + 4 + 8 = 15.
  const struct {
    std::size_t at;
    int width;
    std::uint64_t value;
  } fields[] = {
      {0, 4, 0x444E555A},  // "ZUND"
      {4, 2, kUndoFormat},   {6, 2, 2026},        {8, 1, 12},          {9, 1, 24},
      {10, 1, 0},            {11, 1, 5},          {12, 1, 9},          {13, 1, 3},
      {14, 2, kTrafficRecordSize},                {16 + 7, 1, 42},     {416, 4, 0x01020304},
      {420, 4, 77},          {424, 8, 1},         {432, 8, 2},         {440, 8, 3},
      {448, 8, 4},           {456, 4, 0x11121314}, {460, 1, 1 | 2 | 4 | 8},
      {464, 4, 0x0123},      {468, 4, 0x21222324}, {472, 4, 0x31323334}, {476, 4, 0x41424344},
      {480, 4, 0x51525354},
  };
  for (const auto& field : fields) {
    std::uint64_t value = 0;
    // Fields are stored lowest byte first, so the value is put together from the last byte down:
    // 5A 55 4E 44 in the record becomes 0x444E555A.
    for (int i = field.width - 1; i >= 0; --i) value = value << 8 | record[field.at + static_cast<std::size_t>(i)];
    EXPECT_EQ(value, field.value) << "byte " << field.at;
  }
  UndoHeader read;
  std::uint16_t format = 0;
  ASSERT_EQ(DecodeUndoHeader(record, &read, &format), HeaderCheck::kGood);
  EXPECT_EQ(read.entries, header.entries);
  EXPECT_EQ(read.base, header.base);
  EXPECT_EQ(read.made_entries, header.made_entries);
  EXPECT_EQ(read.tail_length, 0x0123u);
  EXPECT_EQ(read.headers_crc, header.headers_crc);
}

TEST_F(UndoLogTest, NothingIsWrittenUnderItsNameBeforeTheCommitAndEntriesReadBack) {
  // Both names are taken beforehand: the old log has to survive until the commit, and a leftover
  // under the temporary name must not stop the new run.
  dir.Write("ZELPOR.UND", "the last run's undo log");
  dir.Write("ZELPOR.$$$", "left by a run stopped before its commit");
  UndoLogWriter writer(dos);
  writer.Prepare(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), Header());
  // Twenty entries: more than go to the disk at once.
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(writer.Add(Entry(static_cast<std::int16_t>(-n), 9, 1 + n % 2)), n);
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's undo log");
  EXPECT_EQ(writer.Entry(20).message_number, -20) << "an entry not yet on the disk";
  EXPECT_EQ(writer.Entry(3).message_number, -3) << "an entry on the disk";
  // Commit writes the header after the entries, when their number and size are final, then syncs,
  // renames and syncs the directory. It does not close the file, so the writer can still add its
  // mark further down.
  writer.Commit();
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
  // rfind with position 0 matches only at the start of the string, so this asks whether the last
  // step in the trace begins with these words.
  EXPECT_EQ(host.trace().back().rfind("sync directory", 0), 0u) << "the new name is synced";
  const auto sync = std::find(host.trace().begin(), host.trace().end(), "sync ZELPOR.$$$");
  const auto rename = std::find(host.trace().begin(), host.trace().end(), "rename ZELPOR.$$$");
  // The iterators compare by position in the trace. A sync that never happened gives end(), which
  // is not less than the rename, so the check fails then too.
  EXPECT_LT(sync, rename) << "the log is on the disk before it takes its name";

  RecordFile file(dos);
  UndoLogContents contents = Read(file);
  ASSERT_EQ(contents.check, HeaderCheck::kGood);
  // A log with no mark yet is still a good one; it only says that its run did not finish.
  EXPECT_FALSE(contents.run_complete);
  EXPECT_EQ(contents.header.entries, 20u);
  EXPECT_EQ(contents.header.begin.minute, 5);
  EXPECT_EQ(contents.header.traffic.record[7], 42);
  EXPECT_EQ(contents.header.base, (BaseIdentity{1, 2, 3, 4}));
  UndoEntry entry;
  // Entry 1 was added with count 1 + 1 % 2 = 2 and first record 9, hence the number -1 and a
  // second record of 10.
  ASSERT_EQ(ReadUndoEntry(file, contents, 1, &entry), EntryCheck::kGood);
  EXPECT_EQ(entry.message_number, -1);
  ASSERT_EQ(entry.count, 2);
  EXPECT_EQ(entry.record[1], 10);
  EXPECT_EQ(entry.before[0].ToString(), "old b");
  EXPECT_EQ(entry.after[1].ToString(), "new t");
  // Asking past the header's count of 20 is answered as no entry, which is kept apart from a
  // damaged one.
  EXPECT_EQ(ReadUndoEntry(file, contents, 21, &entry), EntryCheck::kNoEntry);
  file.Close();

  // The mark goes into the log already committed, through the file the writer still holds open.
  // The braces stand for a closing traffic record of zeros.
  writer.MarkRunComplete({});
  writer.Close();
  EXPECT_TRUE(Read(file).run_complete);
  file.Close();
}

// A damaged entry is skipped, and the next is looked for right after its
// first bytes as far as the largest entry reaches: also after an entry kept
// whole (its records as written follow it whole, the largest there is) and
// after one of a message counted only (the smallest).
TEST_F(UndoLogTest, AnEntryAfterADamagedOneIsStillFound) {
  UndoEntry kept_whole = Entry(5, 9, 2);
  // Byte 200 lies far past the five characters of "new t". The shared text and the change cannot
  // give it back, so both records are stored before and after: four times 256 bytes.
  kept_whole.after[1].Storage()[200] = 'X';
  struct Case {
    const char* what;
    UndoEntry first;
    std::size_t size;
  };
  const Case cases[] = {{"an entry kept whole", kept_whole, kEntryHeadSize + 4 * kTextRecordSize},
                        {"a message counted only", Entry(6, 0, 0), kEntryHeadSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoHeader header = Header();
    header.format = kUndoFormat;
    header.entries = 2;
    std::vector<std::uint8_t> entries;
    AppendUndoEntry(header, 1, c.first, &entries);
    ASSERT_EQ(entries.size(), c.size);
    AppendUndoEntry(header, 2, Entry(7, 30, 1), &entries);
    // Has to be set once both entries are appended and before the header is encoded, since it
    // tells the reader where the entries end and what follows them begins.
    header.entries_bytes = static_cast<std::uint32_t>(entries.size());
    // The first entry's board: its checksum no longer holds.
    entries[4] ^= 0x01;
    UndoRecord record;
    EncodeUndoHeader(header, record);
    std::string bytes(record.begin(), record.end());
    bytes.append(entries.begin(), entries.end());
    // The mark takes number 3, the next after the two entries, as there is no tail between. The
    // record is used again here only after its header bytes were copied into the string.
    EncodeUndoMark(header, 3, UndoMark::kRunComplete, record);
    bytes.append(record.begin(), record.end());
    dir.Write("ZELPOR.UND", bytes);
    RecordFile file(dos);
    const UndoLogContents contents = Read(file);
    ASSERT_EQ(contents.check, HeaderCheck::kGood);
    // Damage inside an entry does not count as a log cut short, and the mark behind the entries is
    // still found.
    EXPECT_FALSE(contents.cut);
    EXPECT_TRUE(contents.run_complete);
    UndoEntry entry;
    EXPECT_EQ(ReadUndoEntry(file, contents, 1, &entry), EntryCheck::kDamaged);
    ASSERT_EQ(ReadUndoEntry(file, contents, 2, &entry), EntryCheck::kGood);
    EXPECT_EQ(entry.message_number, 7);
    file.Close();
  }
}

TEST_F(UndoLogTest, ADamagedRecordIsNeverBelieved) {
  UndoHeader header = Header();
  header.entries = 1;
  UndoRecord head;
  EncodeUndoHeader(header, head);
  UndoRecord good;
  EncodeUndoEntry(header, 1, Entry(5, 9, 2), good);
  struct Case {
    const char* what;
    // Each case gets both records but changes at most one, so the other must still decode as
    // before. Lambdas without captures convert to this plain function pointer.
    void (*damage)(UndoRecord& head, UndoRecord& entry);
    HeaderCheck header;
    EntryCheck entry;
  };
  // A changed signature or format breaks the header's checksum too, yet each has its own answer,
  // so both are looked at before the checksum. Byte 200 lies within the traffic record at 16 to
  // 415, and byte 1037 within the checksum at 1036.
  const Case cases[] = {
      {"whole", [](UndoRecord&, UndoRecord&) {}, HeaderCheck::kGood, EntryCheck::kGood},
      {"another signature", [](UndoRecord& h, UndoRecord&) { h[0] = 'X'; }, HeaderCheck::kNoUndoLog, EntryCheck::kGood},
      {"a format this program does not know, 4", [](UndoRecord& h, UndoRecord&) { h[4] = 4; }, HeaderCheck::kOtherFormat,
       EntryCheck::kGood},
      {"a bit of the header's TRAFFIC.BBS record flipped", [](UndoRecord& h, UndoRecord&) { h[200] ^= 4; },
       HeaderCheck::kDamaged, EntryCheck::kGood},
      {"the header's checksum flipped", [](UndoRecord& h, UndoRecord&) { h[1037] ^= 1; }, HeaderCheck::kDamaged,
       EntryCheck::kGood},
      {"a bit of an entry's old text flipped", [](UndoRecord&, UndoRecord& e) { e[600] ^= 0x10; },
       HeaderCheck::kGood, EntryCheck::kDamaged},
      {"an entry's record number changed", [](UndoRecord&, UndoRecord& e) { e[6] = 3; }, HeaderCheck::kGood,
       EntryCheck::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoRecord h = head;
    UndoRecord e = good;
    c.damage(h, e);
    UndoHeader read;
    std::uint16_t format = 0;
    EXPECT_EQ(DecodeUndoHeader(h, &read, &format), c.header);
    UndoEntry entry;
    EXPECT_EQ(DecodeUndoEntry(header, 1, e, &entry), c.entry);
  }
  // An entry in another place of its log, or a count of 0 that names
  // records or of 3, or two records that are not neighbours.
  UndoEntry entry;
  // The entry's bytes are untouched; only the number it is asked for differs, and that number is
  // part of the checksum.
  EXPECT_EQ(DecodeUndoEntry(header, 2, good, &entry), EntryCheck::kDamaged);
  UndoHeader other_run = header;
  other_run.run_number = 78;
  EXPECT_EQ(DecodeUndoEntry(other_run, 1, good, &entry), EntryCheck::kDamaged);
  UndoEntry three = Entry(5, 9, 2);
  // The count is wrong before the entry is encoded, so its checksum agrees with it. The refusal
  // has to come from the check of the count itself.
  three.count = 3;
  UndoRecord encoded;
  EncodeUndoEntry(header, 1, three, encoded);
  EXPECT_EQ(DecodeUndoEntry(header, 1, encoded, &entry), EntryCheck::kDamaged);
  // A count of 0 is a message counted but not rewritten, which names no
  // record: one that names a record is damage, its checksum holding or not.
  UndoEntry counted = Entry(5, 9, 2);
  // Records 9 and 10 are still set in the entry. That it decodes as good shows the encoder leaves
  // them out for a count of 0.
  counted.count = 0;
  EncodeUndoEntry(header, 1, counted, encoded);
  ASSERT_EQ(DecodeUndoEntry(header, 1, encoded, &entry), EntryCheck::kGood);
  EXPECT_EQ(entry.count, 0);
  EXPECT_EQ(entry.board_number, 7);
  encoded[6] = 9;
  EXPECT_EQ(DecodeUndoEntry(header, 1, encoded, &entry), EntryCheck::kDamaged);
  UndoEntry apart = Entry(5, 9, 2);
  apart.record[1] = 20;
  UndoRecord record;
  EncodeUndoEntry(header, 1, apart, record);
  EXPECT_EQ(DecodeUndoEntry(header, 1, record, &entry), EntryCheck::kDamaged);
}

// An entry holds the records as they were and only the change the run made:
// from them it gives back every byte the run wrote, the bytes past a
// record's length too; a rewrite that changed a byte past its length is
// kept whole. Any byte of it changed is damage.
TEST_F(UndoLogTest, AnEntryGivesBackWhatTheRunWroteFromTheRecordsAsTheyWereAndTheChange) {
  // A record of text with junk past its length.
  const auto record = [](const std::string& text, char junk) {
    TextBlock block{Text(std::string_view(text))};
    std::uint8_t* storage = block.Storage();
    // Byte 0 is the length and the text starts at byte 1, so junk begins at 1 + size. A text of
    // 255 characters fills the record and leaves no room for junk.
    for (std::size_t k = 1 + text.size(); k < kTextRecordSize; ++k) storage[k] = static_cast<std::uint8_t>(junk);
    return block;
  };
  // The same record with other text, the bytes past the longer length kept.
  const auto rewritten = [](const TextBlock& was, const std::string& text) {
    TextBlock block = was;
    // The length is one byte, so the text may have at most 255 characters; a longer one would wrap
    // the length and be copied past the record's end.
    block.Storage()[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), block.Storage() + 1);
    return block;
  };
  // 250 + 5 = 255 characters fill the first record exactly, so the word "OLD" is split: its "O"
  // ends this record and "LD" begins the next.
  const std::string f255 = std::string(250, 'f') + "--- O";
  struct Case {
    const char* what;
    UndoEntry entry;
    std::size_t size;  // of the entry in the log
  };
  UndoEntry normal = Entry(5, 9, 1);
  normal.before[0] = record("Hi.\r--- OLD\r * Origin: Home (1:2/3)\r", 'j');
  normal.after[0] = rewritten(normal.before[0], "Hi.\r--- NEW 2.0\r * Origin: Home (1:2/3)\r");
  UndoEntry across = Entry(6, 20, 2);
  across.before[0] = record(f255, 'j');
  across.before[1] = record("LD\r * Origin: x\r", 'k');
  // The change is found over both texts as if joined: "N" here and "EW 2.0" in the second record
  // make 7 new bytes.
  across.after[0] = rewritten(across.before[0], std::string(250, 'f') + "--- N");
  across.after[1] = rewritten(across.before[1], "EW 2.0\r * Origin: x\r");
  UndoEntry junk_changed = normal;
  junk_changed.after[0].Storage()[200] = 'X';
  UndoEntry counted = Entry(7, 0, 0);
  // The stamp ends as the text before the change does ("2.0"): what the
  // records share at the end may not reach back into what they share at
  // the start.
  UndoEntry stamp = Entry(5, 9, 1);
  stamp.before[0] = record("Hi.\r--- OLD 2.0\r * Origin: Home (1:2/3)\r", 'j');
  // Both texts share everything up to "OLD 2.0" at the start. From the end they share the origin
  // line and then " 2.0" again, which would overlap. Stopping at the shared start leaves " * NEW
  // 2.0", 10 bytes.
  stamp.after[0] = rewritten(stamp.before[0], "Hi.\r--- OLD 2.0 * NEW 2.0\r * Origin: Home (1:2/3)\r");
  UndoEntry second_junk_changed = across;
  second_junk_changed.after[1].Storage()[200] = 'X';
  // More new text than one record holds.
  UndoEntry long_change = Entry(6, 20, 2);
  long_change.before[0] = record(std::string(255, 'f'), 'j');
  long_change.before[1] = record("tail", 'k');
  long_change.after[0] = rewritten(long_change.before[0], std::string(255, 'g'));
  // 255 new characters in the first record and 45 here make 300; "tail" is shared and not stored
  // again.
  long_change.after[1] = rewritten(long_change.before[1], std::string(45, 'h') + "tail");
  // An entry takes its head, 256 bytes for each record as it was, and the new text. One kept whole
  // takes another 256 for each record as written in place of the new text.
  const Case cases[] = {
      {"a rewrite in one record", normal, kEntryHeadSize + 256 + 7},
      {"a rewrite across two records", across, kEntryHeadSize + 512 + 7},
      {"a byte past the length changed: kept whole", junk_changed, kEntryHeadSize + 512},
      {"a byte past the second record's length changed: kept whole", second_junk_changed, kEntryHeadSize + 1024},
      {"a stamp that ends as the text before it", stamp, kEntryHeadSize + 256 + 10},
      {"300 bytes of new text across two records", long_change, kEntryHeadSize + 512 + 300},
      {"a message counted only", counted, kEntryHeadSize},
  };
  const UndoHeader header = Header();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(3, 'x');  // after another entry
    AppendUndoEntry(header, 4, c.entry, &bytes);
    ASSERT_EQ(bytes.size() - 3, c.size);
    EXPECT_EQ(UndoEntrySize(bytes.data() + 3), c.size);
    UndoEntry read;
    ASSERT_EQ(DecodeUndoEntryBytes(header, 4, bytes.data() + 3, c.size, &read), EntryCheck::kGood);
    // This form takes neither header nor number, so it cannot tell whose entry it is; the writer
    // uses it for entries it made itself.
    UndoEntry own;
    EXPECT_TRUE(DecodeOwnUndoEntryBytes(bytes.data() + 3, &own));
    EXPECT_EQ(read.count, c.entry.count);
    EXPECT_EQ(read.message_number, c.entry.message_number);
    EXPECT_EQ(read.header_record, c.entry.header_record);
    // Whole storage is compared, not just the text, so a lost byte of junk past the length fails
    // as well.
    for (int i = 0; i < c.entry.count; ++i) {
      EXPECT_EQ(std::memcmp(read.before[i].Storage(), c.entry.before[i].Storage(), kTextRecordSize), 0);
      EXPECT_EQ(std::memcmp(read.after[i].Storage(), c.entry.after[i].Storage(), kTextRecordSize), 0);
    }
    EXPECT_EQ(DecodeUndoEntryBytes(header, 5, bytes.data() + 3, c.size, &read), EntryCheck::kDamaged)
        << "another entry's place";
    // A size of new text that no records hold is no entry's, whatever follows.
    std::vector<std::uint8_t> long_text(bytes.begin() + 3, bytes.end());
    // Bytes 22 and 23 hold the size of the new text, lowest byte first: 0x0400 is 1024, while two
    // records hold at most 2 * 255 = 510.
    long_text[22] = 0x00;
    long_text[23] = 0x04;
    EXPECT_EQ(UndoEntrySize(long_text.data()), 0u);
    for (std::size_t at = 0; at < c.size; at += 7) {
      std::vector<std::uint8_t> damaged(bytes.begin() + 3, bytes.end());
      damaged[at] ^= 0x20;
      const std::size_t size = UndoEntrySize(damaged.data());
      // A flipped byte may change the size the entry claims. Another size already counts as
      // damage, and decoding is skipped then, as it could run past the end of the copy.
      EXPECT_NE(size == c.size ? DecodeUndoEntryBytes(header, 4, damaged.data(), size, &read) : EntryCheck::kDamaged,
                EntryCheck::kGood)
          << "byte " << at << " changed";
    }
  }
}

TEST_F(UndoLogTest, RecordsNowAgainstTheirEntry) {
  UndoEntry entry;
  entry.count = 2;
  entry.before[0] = Block("b0");
  entry.after[0] = Block("B0");
  entry.before[1] = Block("t0");
  entry.after[1] = Block("T0");
  struct Case {
    const char* why;
    const char* first;
    const char* second;
    RecordsNow expected;
  };
  // Half written means the first record is new and the second still old. One record matching
  // neither of its texts is enough for changed since, even when the other is as written.
  const Case cases[] = {
      {"never written", "b0", "t0", RecordsNow::kAsBefore},
      {"as the run left them", "B0", "T0", RecordsNow::kAsWritten},
      {"the record before the last written, the last not", "B0", "t0", RecordsNow::kHalfWritten},
      {"a reply since", "B0", "another text", RecordsNow::kChangedSince},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TextBlock now[2] = {Block(c.first), Block(c.second)};
    EXPECT_EQ(CompareRecords(entry, now), c.expected);
  }
}

TEST_F(UndoLogTest, APreparedLogThatGetsNoEntryWritesNothing) {
  dir.Write("ZELPOR.UND", "the last run's undo log");
  UndoLogWriter writer(dos);
  // Prepare only sets up memory; the file is created by the first Add. With no entry, Close finds
  // nothing begun and leaves both names alone.
  writer.Prepare(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), Header());
  writer.Close();
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's undo log") << "a run that changes nothing keeps it";
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
}

}  // namespace
}  // namespace zelpor
