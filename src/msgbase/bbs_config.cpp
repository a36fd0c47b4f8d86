/*
 * Loads the configuration record as raw bytes and picks length-prefixed texts out of it on
 * request, so the record must be read before a name is asked for.
 */
#include "msgbase/bbs_config.h"

namespace zelpor {

void ReadBbsConfig(RecordFile& file, Text name, BbsConfig& config, ConfigRead how, CodeLocation where) {
  file.Name(name);
  if (how == ConfigRead::kAsTheRun) {
    file.Open(kConfigRecordSize, where);
  } else {
    file.OpenRead(kConfigRecordSize, where);
    // Leaves config as the caller passed it.
    if (file.Size(where) < kConfigRecordSize) return;
  }
  file.Seek(0, where);
  file.Read(config.record.data(), where);
}

Text TitleText(const BbsConfig& config) {
  const std::uint8_t* title = config.record.data() + kTitleOffset;
  return Text(title + 1, title[0]);
}

Text BoardName(const BbsConfig& config, int board) {
  if (board < 1 || board > kBoardCount) return Text();
  const std::uint8_t* slot = config.record.data() + kBoardNamesOffset + kBoardNameSlot * board;
  // A length byte of 200 is cut to 38, keeping the text out of the next board's slot.
  const int length = slot[0] < kBoardNameSlot - 1 ? slot[0] : kBoardNameSlot - 1;
  return Text(slot + 1, length);
}

}  // namespace zelpor
