// The four QuickBBS files Zelpor works on, all of fixed records, and the
// operations on them. Only MSGTXT.BBS is ever written: by the rewrite, and
// by the put-back of the undo log (--undo, or the repair of a run that did
// not complete); every file is still opened for reading and writing.
#pragma once

#include <cstdint>

#include "dos/record_file.h"
#include "msgbase/base_files.h"
#include "msgbase/bbs_config.h"
#include "msgbase/echomail_list.h"
#include "msgbase/message_header.h"
#include "msgbase/text_block.h"

namespace zelpor {

struct MessageBase {
  explicit MessageBase(DosFiles& dos) : headers(dos), texts(dos), echomail(dos), config(dos) {}

  RecordFile headers;   // MSGHDR.BBS
  RecordFile texts;     // MSGTXT.BBS
  RecordFile echomail;  // ECHOMAIL.BBS
  RecordFile config;    // CONFIG.BBS
};

// Opens MSGHDR.BBS, MSGTXT.BBS, ECHOMAIL.BBS and CONFIG.BBS in that order,
// reads the configuration record and loads the echomail list. Answers the
// number of entries loaded.
std::uint16_t OpenMessageBase(MessageBase& base, const BaseFiles& paths, BbsConfig& config,
                              EchomailList& list);

// Loads the list from the file's start. Whole records are read in one
// operation; an odd byte at the end is a partial record, and its read stops
// the run with 100 as a record read would.
std::uint16_t LoadEchomailList(RecordFile& echomail, EchomailList& list);

MessageHeader ReadHeader(RecordFile& headers, std::uint16_t record);
// The same, the record's bytes taken into a CRC-32 too.
MessageHeader ReadHeader(RecordFile& headers, std::uint16_t record, std::uint32_t* crc);
// The CRC-32 of the headers of a list's entries as ReadHeader takes them,
// up to the first entry past the end of MSGHDR.BBS.
std::uint32_t ListedHeadersCrc(RecordFile& headers, const std::uint16_t* entries, std::uint32_t count);
void ReadTextBlock(RecordFile& texts, std::uint16_t record, TextBlock& block);

}  // namespace zelpor
