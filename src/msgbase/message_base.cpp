/*
 * Opens the base's files and decodes what is read from them. OpenMessageBase comes first, since it
 * gives each file the record size that later Seek and Read calls count in. The echomail list it
 * loads holds the record numbers that ReadHeader takes, and a decoded header's first block and
 * block count lead to the records for ReadTextBlock.
 */
#include "msgbase/message_base.h"

#include "bytes/crc32.h"
#include "bytes/little_endian.h"

namespace zelpor {

std::uint16_t OpenMessageBase(MessageBase& base, const BaseFiles& paths, BbsConfig& config,
                              EchomailList& list) {
  base.headers.Name(paths.headers);
  base.headers.Open(kHeaderRecordSize);
  base.texts.Name(paths.texts);
  base.texts.Open(kTextRecordSize);
  base.echomail.Name(paths.echomail);
  base.echomail.Open(kEchomailRecordSize);
  ReadBbsConfig(base.config, paths.config, config, ConfigRead::kAsTheRun);
  return LoadEchomailList(base.echomail, list);
}

std::uint16_t LoadEchomailList(RecordFile& echomail, EchomailList& list) {
  list.count = 0;
  const std::uint64_t size = echomail.Size();
  const std::uint64_t whole = size / kEchomailRecordSize;
  list.in_file = whole;
  const auto count = static_cast<std::uint32_t>(whole < kEchomailCapacity ? whole : kEchomailCapacity);
  if (count > 0) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(list.entries.data());
    echomail.Seek(0);
    echomail.ReadBytes(bytes, count * kEchomailRecordSize);
    // Each entry's two bytes lie where the entry itself is stored.
    for (std::uint32_t i = 0; i < count; ++i) list.entries[i] = LoadU16(bytes + 2 * i);
  }
  list.count = static_cast<std::uint16_t>(count);
  // With 7 bytes in the file, three entries are loaded and Seek(3) lands on byte 6, where one byte
  // is left for a two-byte record. A list filled to capacity skips this, as nothing after it is
  // loaded.
  if (count < kEchomailCapacity && size % kEchomailRecordSize != 0) {
    std::uint8_t partial[kEchomailRecordSize];
    echomail.Seek(count);
    echomail.Read(partial);
  }
  return list.count;
}

MessageHeader ReadHeader(RecordFile& headers, std::uint16_t record) {
  std::array<std::uint8_t, kHeaderRecordSize> bytes;
  headers.Seek(record);
  headers.Read(bytes.data());
  return DecodeHeader(bytes);
}

MessageHeader ReadHeader(RecordFile& headers, std::uint16_t record, std::uint32_t* crc) {
  std::array<std::uint8_t, kHeaderRecordSize> bytes;
  headers.Seek(record);
  headers.Read(bytes.data());
  *crc = Crc32(*crc, bytes.data(), bytes.size());
  return DecodeHeader(bytes);
}

std::uint32_t ListedHeadersCrc(RecordFile& headers, const std::uint16_t* entries, std::uint32_t count) {
  const std::uint64_t header_count = headers.Size() / kHeaderRecordSize;
  std::uint32_t crc = 0;
  // The bound is tested before the read, so a number past the end ends the loop without reaching
  // ReadHeader. Each call carries the CRC on from the one before.
  for (std::uint32_t i = 0; i < count && entries[i] < header_count; ++i) ReadHeader(headers, entries[i], &crc);
  return crc;
}

void ReadTextBlock(RecordFile& texts, std::uint16_t record, TextBlock& block) {
  texts.Seek(record);
  texts.Read(block.Storage());
}

}  // namespace zelpor
