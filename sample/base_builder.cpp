/*
 * Builds the bytes of a message base for tests and writes them out as files. Adding a message
 * appends its texts and one header to strings held in the builder, and a separate list takes the
 * numbers of the headers that are to be listed. Nothing reaches the disk until WriteTo, which
 * derives the indexes from the finished headers, so messages have to be added before it. Fields a
 * caller leaves unset mostly hold filler patterns rather than zeros.
 */
#include "sample/base_builder.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bytes/little_endian.h"

namespace zelpor::sample {

// No bounds check: the caller makes sure that two bytes exist at the offset.
std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
  return LoadU16(reinterpret_cast<const std::uint8_t*>(bytes.data() + offset));
}

void PutU16At(std::string& bytes, std::size_t offset, std::uint16_t value) {
  StoreU16(reinterpret_cast<std::uint8_t*>(bytes.data() + offset), value);
}

// The filler depends on the position alone, so the same text gives the same record. "Hi" is stored
// as 2, H, i, and the filler then starts at its fourth character. Code that reads past the length
// byte would meet a tear line there.
std::string TextRecord(const std::string& text) {
  if (text.size() > 255) throw std::invalid_argument("a text record holds 255 characters");
  std::string record(1, static_cast<char>(text.size()));
  record += text;
  // Leftover bytes: old text with an old tear line, as a real base leaves them.
  static const std::string kJunk = "\r--- OLD\r * Origin: stale bytes (9:9/9)\r\xB0\xB1\xB2";
  while (record.size() < layout::kTextRecordSize) record += kJunk[record.size() % kJunk.size()];
  return record;
}

std::string HeaderRecord(std::int16_t number, std::uint16_t first_block, std::uint16_t block_count,
                         std::uint8_t attributes, std::uint8_t board) {
  std::string record(layout::kHeaderSize, '\0');
  // The filler runs from 0xA0 to 0xBF and repeats, so a field not set below holds nonzero bytes.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(0xA0 + i % 32);
  PutU16At(record, layout::kMessageNumber, static_cast<std::uint16_t>(number));
  PutU16At(record, layout::kFirstBlock, first_block);
  PutU16At(record, layout::kBlockCount, block_count);
  record[layout::kAttributes] = static_cast<char>(attributes);
  record[layout::kNetAttributes] = static_cast<char>(0x5A);
  record[layout::kBoard] = static_cast<char>(board);
  return record;
}

std::string ConfigRecord(const std::string& title, const std::vector<std::pair<int, std::string>>& boards) {
  std::string record(layout::kConfigSize, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(0x30 + i % 40);
  record[layout::kTitle] = static_cast<char>(title.size());
  record.replace(layout::kTitle + 1, title.size(), title);
  // Clears the filler from the name lengths first, so a board not given below has an empty name.
  for (int board = 1; board <= 200; ++board) record[layout::BoardName(board)] = '\0';
  for (const auto& [board, name] : boards) {
    const std::size_t slot = layout::BoardName(board);
    record[slot] = static_cast<char>(name.size());
    record.replace(slot + 1, name.size() < 38 ? name.size() : 38, name.substr(0, 38));
  }
  return record;
}

// 600 characters give records of 255, 255 and 90; an empty text gives none.
std::vector<std::string> SplitIntoRecords(const std::string& text) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < text.size(); at += 255) records.push_back(text.substr(at, 255));
  return records;
}

BaseBuilder& BaseBuilder::Title(std::string title) {
  title_ = std::move(title);
  return *this;
}

BaseBuilder& BaseBuilder::Board(int board, std::string name) {
  boards_.emplace_back(board, std::move(name));
  return *this;
}

int BaseBuilder::AddUnlisted(TestMessage message) {
  // Taken before the texts are appended: with 3 records stored, the new message starts at record
  // 3.
  const auto first = static_cast<std::uint16_t>(texts_.size() / layout::kTextRecordSize);
  for (const std::string& text : message.records) texts_ += TextRecord(text);
  const int header_record = static_cast<int>(headers_.size() / layout::kHeaderSize);
  // A first block or block count given in the message replaces the true one, so a test can make a
  // header that disagrees with its texts.
  std::string header = HeaderRecord(message.number, message.first_block.value_or(first),
                                    message.block_count.value_or(static_cast<std::uint16_t>(message.records.size())),
                                    message.attributes, message.board);
  // An empty text leaves the field's filler in place. A longer one is cut before its length is
  // stored: "12:345" as a time becomes length 5 and "12:34".
  const auto put = [&header](std::size_t at, std::size_t capacity, const std::string& text) {
    if (text.empty()) return;
    const std::string cut = text.substr(0, capacity);
    header[at] = static_cast<char>(cut.size());
    header.replace(at + 1, cut.size(), cut);
  };
  put(layout::kPostTime, 5, message.time);
  put(layout::kPostDate, 8, message.date);
  put(layout::kWhoTo, 35, message.to);
  put(layout::kWhoFrom, 35, message.from);
  put(layout::kSubject, 72, message.subject);
  headers_ += header;
  // Keeps where the texts really start, even when the header was told another block.
  first_blocks_.push_back(first);
  return header_record;
}

int BaseBuilder::Add(TestMessage message) {
  const int header_record = AddUnlisted(std::move(message));
  list_.push_back(static_cast<std::uint16_t>(header_record));
  return header_record;
}

// Takes the number unchecked, so the list can hold duplicates or name a header that does not
// exist.
BaseBuilder& BaseBuilder::List(std::uint16_t header_record) {
  list_.push_back(header_record);
  return *this;
}

std::string BaseBuilder::Echomail() const {
  std::string bytes(list_.size() * 2, '\0');
  for (std::size_t i = 0; i < list_.size(); ++i) PutU16At(bytes, layout::kListEntrySize * i, list_[i]);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path file = path;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void BaseBuilder::WriteTo(const std::string& directory) const {
  WriteFile(directory + "/MSGHDR.BBS", headers_);
  WriteFile(directory + "/MSGTXT.BBS", texts_);
  WriteFile(directory + "/ECHOMAIL.BBS", Echomail());
  WriteFile(directory + "/CONFIG.BBS", Config());
  // The indexes, as the board keeps them beside MSGHDR.BBS.
  std::string index;
  std::string to_index;
  std::string info(layout::kInfoSize, '\0');
  std::uint16_t lowest = 0;
  std::uint16_t highest = 0;
  std::uint16_t live = 0;
  for (std::size_t at = 0; at + layout::kHeaderSize <= headers_.size(); at += layout::kHeaderSize) {
    const std::uint16_t number = U16At(headers_, at + layout::kMessageNumber);
    const auto board = static_cast<std::uint8_t>(headers_[at + layout::kBoard]);
    const bool deleted = (static_cast<std::uint8_t>(headers_[at + layout::kAttributes]) & kDeleted) != 0;
    std::string entry(layout::kIndexSize, '\0');
    // A deleted message keeps its entry, so an entry's position still equals its header's record
    // number.
    PutU16At(entry, 0, deleted ? 0xFFFF : number);
    entry[2] = static_cast<char>(board);
    index += entry;
    std::string to(layout::kToIndexSize, '\0');
    if (deleted) {
      const std::string gone = "* Deleted *";
      to[0] = static_cast<char>(gone.size());
      to.replace(1, gone.size(), gone);
    } else {
      // Copies the length byte along with the name, as the header holds them.
      to = headers_.substr(at + layout::kWhoTo, layout::kToIndexSize);
    }
    to_index += to;
    if (deleted) continue;
    // The first live message sets both bounds, whatever its number; with no live message they stay
    // 0. Numbers compare as unsigned, so -1 counts as 65535.
    lowest = live == 0 || number < lowest ? number : lowest;
    highest = live == 0 || number > highest ? number : highest;
    ++live;
    if (board >= 1 && board <= 200) {
      // Three 16-bit values come first, so board 1 counts at offset 6 and board 200 at 404.
      const std::size_t slot = 6 + 2 * static_cast<std::size_t>(board - 1);
      PutU16At(info, slot, static_cast<std::uint16_t>(U16At(info, slot) + 1));
    }
  }
  PutU16At(info, 0, lowest);
  PutU16At(info, 2, highest);
  PutU16At(info, 4, live);
  WriteFile(directory + "/MSGIDX.BBS", index);
  WriteFile(directory + "/MSGTOIDX.BBS", to_index);
  WriteFile(directory + "/MSGINFO.BBS", info);
  // The last message read on each board, for the one user of a new board:
  // none yet.
  WriteFile(directory + "/LASTREAD.BBS", std::string(layout::kLastReadSize, '\0'));
}

std::string ControlFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string RecordText(const std::string& texts, int record) {
  const std::size_t at = static_cast<std::size_t>(record) * layout::kTextRecordSize;
  if (at >= texts.size()) return std::string();
  // The length is read as unsigned, or one above 127 could turn negative. A record cut off by the
  // end of the bytes gives what is left of its text.
  return texts.substr(at + 1, static_cast<unsigned char>(texts[at]));
}

}  // namespace zelpor::sample
