// Writes a QuickBBS message base byte-exact: MSGHDR.BBS, MSGTXT.BBS,
// ECHOMAIL.BBS and CONFIG.BBS, for the tests and for the sample base. Every
// byte Zelpor must not read holds junk (in the text records, an old tear line
// among it), so a stray read or write shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelpor::sample {

// The layout of the files, as everything outside the program reads and
// writes them; offsets count from a record's first byte.
namespace layout {
inline constexpr std::size_t kHeaderSize = 187;  // MSGHDR.BBS
inline constexpr std::size_t kMessageNumber = 0;
inline constexpr std::size_t kFirstBlock = 8;
inline constexpr std::size_t kBlockCount = 10;
inline constexpr std::size_t kAttributes = 24;
inline constexpr std::size_t kNetAttributes = 25;
inline constexpr std::size_t kBoard = 26;
// The header's strings, each a length byte and its characters.
inline constexpr std::size_t kPostTime = 27;  // 5 characters, "03:00"
inline constexpr std::size_t kPostDate = 33;  // 8 characters, "12-24-26"
inline constexpr std::size_t kWhoTo = 42;     // 35 characters
inline constexpr std::size_t kWhoFrom = 78;   // 35 characters
inline constexpr std::size_t kSubject = 114;  // 72 characters
// The indexes a message reader opens the base with, one record per header in
// the same order: MSGIDX.BBS (the message number, 0xFFFF for a deleted one;
// the board), MSGTOIDX.BBS (the recipient, "* Deleted *" for a deleted one),
// and MSGINFO.BBS, one record (the lowest and the highest live message
// number, the number of live messages, then the live messages of each of the
// 200 boards).
inline constexpr std::size_t kIndexSize = 3;
inline constexpr std::size_t kToIndexSize = 36;
inline constexpr std::size_t kInfoSize = 406;
// LASTREAD.BBS: per user, the last message read on each of the 200 boards.
inline constexpr std::size_t kLastReadSize = 400;
inline constexpr std::size_t kTextRecordSize = 256;  // MSGTXT.BBS: a length byte and 255 characters
inline constexpr std::size_t kListEntrySize = 2;     // ECHOMAIL.BBS: a header record number
inline constexpr std::size_t kConfigSize = 9711;     // CONFIG.BBS, record 0
inline constexpr std::size_t kTitle = 1291;
inline constexpr std::size_t kBoardNameSlot = 39;  // a length byte and 38 characters
inline constexpr std::size_t BoardName(int board) { return 1872 + kBoardNameSlot * static_cast<std::size_t>(board); }
inline constexpr std::size_t kTrafficSize = 400;  // TRAFFIC.BBS: 200 counters
inline constexpr std::size_t Counter(int board) { return 2 * static_cast<std::size_t>(board - 1); }
}  // namespace layout

// A little-endian 16-bit field of a file image.
std::uint16_t U16At(const std::string& bytes, std::size_t offset);
void PutU16At(std::string& bytes, std::size_t offset, std::uint16_t value);

inline constexpr std::uint8_t kEchomail = 0x20;  // bit 5: outgoing echomail not yet exported
inline constexpr std::uint8_t kDeleted = 0x01;

struct TestMessage {
  std::int16_t number = 1;
  std::uint8_t attributes = kEchomail;
  std::uint8_t board = 1;
  std::vector<std::string> records;  // the text of each record, 255 characters at most
  std::optional<std::uint16_t> first_block;  // else the next free record
  std::optional<std::uint16_t> block_count;  // else the number of records
  // The header's strings, as a message reader shows them; where they are
  // empty the header holds junk there.
  std::string to, from, subject, date, time;
};

// One text record: the length byte, the text, then junk to 256 bytes.
std::string TextRecord(const std::string& text);
// One header record.
std::string HeaderRecord(std::int16_t number, std::uint16_t first_block, std::uint16_t block_count,
                         std::uint8_t attributes, std::uint8_t board);
// The configuration record.
std::string ConfigRecord(const std::string& title, const std::vector<std::pair<int, std::string>>& boards);
// Splits a message text into records as a Hudson-format writer does: every
// record but the last filled to 255 characters.
std::vector<std::string> SplitIntoRecords(const std::string& text);

class BaseBuilder {
 public:
  BaseBuilder& Title(std::string title);
  BaseBuilder& Board(int board, std::string name);
  // Adds the message and lists it in ECHOMAIL.BBS; answers its header record.
  int Add(TestMessage message);
  // Adds a header that is not listed.
  int AddUnlisted(TestMessage message);
  BaseBuilder& List(std::uint16_t header_record);

  std::string Headers() const { return headers_; }
  std::string Texts() const { return texts_; }
  std::string Echomail() const;
  std::string Config() const { return ConfigRecord(title_, boards_); }

  // Writes the four files into the directory, making it when it is missing,
  // and the three indexes a message reader needs, made from MSGHDR.BBS.
  void WriteTo(const std::string& directory) const;

  // The text record numbers of a message added earlier.
  std::uint16_t FirstBlockOf(int header_record) const { return first_blocks_[static_cast<std::size_t>(header_record)]; }

 private:
  std::string title_ = "Test Board";
  std::vector<std::pair<int, std::string>> boards_;
  std::string headers_;
  std::string texts_;
  std::vector<std::uint16_t> list_;
  std::vector<std::uint16_t> first_blocks_;
};

// A ZELPOR.CTL with lines ending in CR LF.
std::string ControlFile(const std::vector<std::string>& lines);

// Writes a whole file, making its directory when it is missing.
void WriteFile(const std::string& path, const std::string& bytes);

// The text of record n of a MSGTXT.BBS image.
std::string RecordText(const std::string& texts, int record);

}  // namespace zelpor::sample
