#include "dos/error_stop.h"

#include "text/cp437.h"
#include "text/word_wrap.h"

#include <cstdint>
#include <cstdio>

namespace zelpor {

std::string ErrorStop::ForPerson(std::string_view cp437) { return Cp437ForPerson(cp437, host_.LocaleIsUtf8()); }

void ErrorStop::Fail(int number, const char* operation, std::string_view name, std::string_view path,
                     const char* why) {
  if (pending_error_ != 0) return;
  pending_error_ = number;
  if (number == dos_error::kConsoleBreak) {
    // A call the break interrupted: the break is what the sysop must hear of.
    if (reason_.empty()) reason_ = "stopped by " + std::string(host_.BreakName()) + " (255)";
    return;
  }
  if (number == dos_error::kPathNotFound) {
    const std::string setting = SettingReason(name);
    if (!setting.empty()) {
      if (reason_.empty()) reason_ = setting;
      return;
    }
  }
  // A symbolic link on the way that was not followed is named, with its owner.
  std::string refused;
  if (number == dos_error::kAccessDenied && why == nullptr) refused = host_.RefusedLink();
  if (!refused.empty()) why = refused.c_str();
  // The name as the run knows it is the last part of the DOS name.
  const std::size_t cut = name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string reason = ForPerson(last);
  // Where the run found it, when that says more than the name.
  if (!path.empty() && path != last) reason += " (" + std::string(path) + ")";
  reason += std::string(": cannot ") + operation + ": " + (why != nullptr ? why : dos_error::Words(number)) +
            " (error " + std::to_string(number) + ")";
  if (reason_.empty()) reason_ = reason;
}

std::string ErrorStop::SettingReason(std::string_view name) {
  const std::string error = " (error " + std::to_string(dos_error::kPathNotFound) + ")";
  for (const Setting& setting : settings_) {
    const std::string& value = setting.value;
    if (value.empty()) continue;
    if (setting.names_a_directory && name.substr(0, value.size()) == value) {
      std::string path = value;
      for (char& c : path) c = c == '\\' ? '/' : c;
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      if (path[0] != '/') path = host_.CurrentDirectory() + "/" + path;
      // As the sysop wrote it: the separator the run puts after the path is not shown.
      std::string shown = value;
      if (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/')) shown.pop_back();
      return setting.key + " " + ForPerson(shown) + " (" + path + "): no such directory" + error;
    }
    if (!setting.names_a_directory && name == value) {
      const std::size_t cut = value.find_last_of("/\\");
      if (cut == std::string::npos) continue;
      return setting.key + " " + ForPerson(value) + ": no such directory " + ForPerson(value.substr(0, cut)) + error;
    }
  }
  return "";
}

void ErrorStop::Stop(CodeLocation where) {
  if (pending_error_ != 0) RuntimeErrorStop(TakePendingError(), where);
  if (reason_.empty()) reason_ = "stopped by " + std::string(host_.BreakName()) + " (255)";
  RuntimeErrorStop(dos_error::kConsoleBreak, where);
}

std::string StopMessage(int number, CodeLocation where) {
  // The location is a fixed identification of the failing call: the source
  // file's name folded to 16 bits, and the line.
  std::uint32_t hash = 2166136261u;
  const std::string file = where.file_name();
  const std::size_t slash = file.find_last_of('/');
  for (char c : file.substr(slash == std::string::npos ? 0 : slash + 1)) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number,
                static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFFu), static_cast<unsigned>(where.line() & 0xFFFFu));
  return line;
}

void WriteStandardError(Host& host, std::string_view text) {
  std::size_t done = 0;
  // On the terminal a long line is broken at a word, not where the terminal
  // would cut it; elsewhere (a log, cron's mail) each stays one line.
  int columns = 0;
  int rows = 0;
  if (host.StandardErrorIsTerminal() && host.TerminalSize(&columns, &rows)) {
    const std::string wrapped = WrapAtWords(text, columns);
    host.WriteAt(Host::kStandardError, Host::kInSequence, wrapped.data(), wrapped.size(), &done);
    return;
  }
  host.WriteAt(Host::kStandardError, Host::kInSequence, text.data(), text.size(), &done);
}

void ErrorStop::StopWithReason(int number, std::string_view reason, CodeLocation where) {
  reason_ = reason;
  RuntimeErrorStop(number, where);
}

void ErrorStop::StopAsHeld() {
  reason_ = std::move(held_.reason);
  RuntimeErrorStop(held_.number, held_.where);
}

void ErrorStop::RuntimeErrorStop(int number, CodeLocation where) {
  if (holding_) {
    holding_ = false;
    held_ = Held{number, where, std::move(reason_)};
    reason_.clear();
    throw HeldStop{};
  }
  // The text collected for the log and the report reaches their files first,
  // so the log shows every line written before the stop.
  for (FlushOnStop* file : open_text_files_) {
    if (file != nullptr) file->FlushForStop();
  }
  if (console_guard_ != nullptr) console_guard_->BeforeStop();
  if (number != dos_error::kConsoleBreak) {
    const std::string message = StopMessage(number, where);
    std::size_t done = 0;
    host_.WriteAt(Host::kStandardOutput, Host::kInSequence, message.data(), message.size(), &done);
  }
  if (!reason_.empty()) WriteStandardError(host_, "zelpor: " + reason_ + "\n");
  if (console_guard_ != nullptr) console_guard_->AfterStop();
  throw RunStop{number, reason_};
}

void ErrorStop::Register(FlushOnStop* file) {
  for (FlushOnStop*& slot : open_text_files_) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

void ErrorStop::Unregister(FlushOnStop* file) {
  for (FlushOnStop*& slot : open_text_files_) {
    if (slot == file) slot = nullptr;
  }
}

}  // namespace zelpor
