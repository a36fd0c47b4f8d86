// The stop on a failed file operation: the pending error number, the check
// after every file operation, the sections a console break cannot cut, and
// what the stop does before it ends the run (the collected text of open text
// files reaches them, the terminal is left usable, the stop line is written).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dos/code_location.h"
#include "dos/dos_error.h"
#include "host/host.h"

namespace zelpor {

// Thrown by the stop; the program entry turns it into the exit status.
struct RunStop {
  int exit_status;
  // What stopped it in words, as standard error got it; empty for a stop
  // that tells only its number.
  std::string reason;
};

// Thrown in place of the stop while stops are held: nothing of the stop has
// been told or written yet.
struct HeldStop {};

// What the screen must do before text goes to standard output and before the
// run stops, so that the terminal shows the display's last state and is left
// usable.
class ConsoleGuard {
 public:
  virtual ~ConsoleGuard() = default;
  virtual void BeforeStandardOutput() = 0;
  virtual void BeforeStop() = 0;
  // After the stop's lines: the cursor goes below the panel, as after a
  // completed run, so that what the shell writes next never mixes with it.
  virtual void AfterStop() = 0;
  // Before a read that may wait (a terminal or a pipe named as a file): the
  // terminal shows where the run waits.
  virtual void BeforeWait() = 0;
  // A line for the sysop while the run waits, on the panel's bottom row
  // until EndNotice; false where there is no panel to show it.
  virtual bool ShowNotice(std::string_view line) = 0;
  virtual void EndNotice() = 0;
};

// A text file whose collected text the stop passes to its file.
class FlushOnStop {
 public:
  virtual ~FlushOnStop() = default;
  virtual void FlushForStop() = 0;
};

class ErrorStop {
 public:
  explicit ErrorStop(Host& host) : host_(host) {}
  ErrorStop(const ErrorStop&) = delete;
  ErrorStop& operator=(const ErrorStop&) = delete;

  // The pending error number: the first failure since the last check.
  void Fail(int number) {
    if (pending_error_ == 0) pending_error_ = number;
  }
  // The same, with what failed, for the stop's line on standard error:
  // "MSGTXT.BBS (bbs/MSGTXT.BBS): cannot open for writing: no write
  // permission (error 5)". why, when null, is the words for the number.
  void Fail(int number, const char* operation, std::string_view name, std::string_view path,
            const char* why = nullptr);
  bool HasPendingError() const { return pending_error_ != 0; }
  // Text of the base or of ZELPOR.CTL (code page 437) as a line on standard
  // error shows it: in the locale's characters.
  std::string ForPerson(std::string_view cp437);
  int PendingError() const { return pending_error_; }
  int TakePendingError() {
    const int number = pending_error_;
    pending_error_ = 0;
    return number;
  }

  // The check after a file operation: a pending error stops the run, and so
  // does a console break, except inside a section that must complete.
  void CheckIo(CodeLocation where = CodeLocation::Here()) {
    if (pending_error_ != 0 || (must_complete_depth_ == 0 && host_.BreakPending())) Stop(where);
  }
  [[noreturn]] void RuntimeErrorStop(int number, CodeLocation where = CodeLocation::Here());
  // The same stop, with a line on standard error after the stop line that
  // tells the sysop in words what happened ("zelpor: ...").
  [[noreturn]] void StopWithReason(int number, std::string_view reason, CodeLocation where = CodeLocation::Here());
  // A failure and the stop at once.
  [[noreturn]] void StopOn(int number, const char* operation, std::string_view name, std::string_view path,
                           CodeLocation where = CodeLocation::Here()) {
    Fail(number, operation, name, path);
    RuntimeErrorStop(TakePendingError(), where);
  }

  // While stops are held, a stop tells nothing yet: it throws HeldStop. The
  // run then finishes the work the messages ahead of the stop left it to do
  // and stops as it would have stopped there (StopAsHeld), with the same
  // number, place and words. Only the first stop is held.
  void HoldStops(bool hold) { holding_ = hold; }
  bool HoldsStops() const { return holding_; }
  [[noreturn]] void StopAsHeld();

  // A console break that arrives inside such a section takes effect at the
  // first check after it.
  void EnterMustComplete() { ++must_complete_depth_; }
  void LeaveMustComplete() { --must_complete_depth_; }

  // A setting whose value makes the names of files, so that a stop because
  // a directory in it is not there names the setting: "QuickBBS_Path bbs2
  // (/srv/bbs/bbs2): no such directory (error 3)".
  void NameSetting(std::string key, std::string value, bool names_a_directory) {
    settings_.push_back({std::move(key), std::move(value), names_a_directory});
  }

  void SetConsoleGuard(ConsoleGuard* guard) { console_guard_ = guard; }
  void BeforeStandardOutput() {
    if (console_guard_ != nullptr) console_guard_->BeforeStandardOutput();
  }
  void BeforeWait() {
    if (console_guard_ != nullptr) console_guard_->BeforeWait();
  }
  // A line about the run's waiting, on the panel's bottom row; false where
  // there is no panel. EndNotice takes it off.
  bool ShowNotice(const std::string& line) { return console_guard_ != nullptr && console_guard_->ShowNotice(line); }
  void EndNotice() {
    if (console_guard_ != nullptr) console_guard_->EndNotice();
  }
  void Register(FlushOnStop* file);
  void Unregister(FlushOnStop* file);

 private:
  [[noreturn]] void Stop(CodeLocation where);

  Host& host_;
  int pending_error_ = 0;
  int must_complete_depth_ = 0;
  ConsoleGuard* console_guard_ = nullptr;
  std::string reason_;
  bool holding_ = false;
  struct Held {
    int number = 0;
    CodeLocation where = CodeLocation::Here();
    std::string reason;
  };
  Held held_;
  std::array<FlushOnStop*, 8> open_text_files_{};
  struct Setting {
    std::string key;
    std::string value;
    bool names_a_directory;
  };
  std::vector<Setting> settings_;
  // The words for a directory that is not there, when a setting made the name.
  std::string SettingReason(std::string_view name);
};

// A line on standard error, best effort: a closed standard error stops nothing.
void WriteStandardError(Host& host, std::string_view text);

// The stop message: "Runtime error NNN at XXXX:YYYY." and CR LF.
std::string StopMessage(int number, CodeLocation where);

// A section in which stops are held, or one in which they are not (the
// journal's own writes, after which the run has nothing it could finish);
// what was in force before comes back after it.
class StopHolding {
 public:
  StopHolding(ErrorStop& stop, bool hold) : stop_(stop), before_(stop.HoldsStops()) { stop_.HoldStops(hold); }
  ~StopHolding() { stop_.HoldStops(before_); }
  StopHolding(const StopHolding&) = delete;
  StopHolding& operator=(const StopHolding&) = delete;

 private:
  ErrorStop& stop_;
  bool before_;
};

// A section that must complete before a console break takes effect.
class MustComplete {
 public:
  explicit MustComplete(ErrorStop& stop) : stop_(stop) { stop_.EnterMustComplete(); }
  ~MustComplete() { stop_.LeaveMustComplete(); }
  MustComplete(const MustComplete&) = delete;
  MustComplete& operator=(const MustComplete&) = delete;

 private:
  ErrorStop& stop_;
};

}  // namespace zelpor
