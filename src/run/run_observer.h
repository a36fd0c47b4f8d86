// What a run tells whoever watches it, as it happens: how it read ZELPOR.CTL,
// each line its block in the log gets, each listed message right after its
// log line, and a stop. The preview renders from this alone; a normal run has
// no observer.
#pragma once

#include <cstdint>
#include <string>

#include "bookkeeping/run_log.h"
#include "journal/undo_log.h"
#include "msgbase/message_header.h"
#include "msgbase/message_texts.h"
#include "run/command_line.h"
#include "run/control_file.h"

namespace zelpor {

// A listed message as the run wrote it: its records (when it has an entry),
// its log line and its count.
struct WrittenMessage {
  std::uint32_t list_index = 0;  // from 0, in ECHOMAIL.BBS
  std::uint16_t header_record = 0;
  MessageOutcome outcome = MessageOutcome::kTearlineNotFound;
  bool counted = false;
  const UndoEntry* entry = nullptr;  // its rewrite, old and new text; null for none
};

class RunObserver : public LogLineWatcher {
 public:
  // The command and the settings as the run took them; reading.found is
  // false without ZELPOR.CTL.
  virtual void SettingsRead(const Command& command, const ControlFileReading& reading, const RunSettings& settings) = 0;
  // Right after the message's log line; what else the observer wants to
  // know of it is read through headers and texts, as the run has them.
  virtual void MessageWritten(const WrittenMessage& message, RecordFile& headers, MessageTexts& texts) = 0;
  // The run stops with this status; the reason as standard error got it.
  virtual void Stopped(int status, const std::string& reason) = 0;

 protected:
  ~RunObserver() = default;
};

}  // namespace zelpor
