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

inline constexpr std::uint8_t kEchomail = 0x20;  // bit 5: outgoing echomail not yet exported
inline constexpr std::uint8_t kDeleted = 0x01;

struct TestMessage {
  std::int16_t number = 1;
  std::uint8_t attributes = kEchomail;
  std::uint8_t board = 1;
  std::vector<std::string> records;  // the text of each record, 255 characters at most
  std::optional<std::uint16_t> first_block;  // else the next free record
  std::optional<std::uint16_t> block_count;  // else the number of records
};

// One text record: the length byte, the text, then junk to 256 bytes.
std::string TextRecord(const std::string& text);
// One 187-byte header record.
std::string HeaderRecord(std::int16_t number, std::uint16_t first_block, std::uint16_t block_count,
                         std::uint8_t attributes, std::uint8_t board);
// The 9711-byte configuration record.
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

  // Writes the four files into the directory, making it when it is missing.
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
