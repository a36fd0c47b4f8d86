// A whole host made of its parts: the files of one, the clock and the
// console break of another, the terminal and the locale of a third. Every
// call goes to its part; a host that overrides a call (a test's fake) changes
// only that call.
#pragma once

#include "host/forwarding_files.h"

namespace zelpor {

class ComposedHost : public FilesForwardedTo<Host> {
 public:
  ComposedHost(FileSystem& files, ProcessClock& clock, Console& console)
      : FilesForwardedTo<Host>(files), clock_(clock), console_(console) {}
  // One host for every part.
  explicit ComposedHost(Host& whole) : ComposedHost(whole, whole, whole) {}

  // The parts' transfers, straight: a whole made of parts passes every call
  // as it comes (its Pass is the call itself, and stays so), and the bytes
  // moved are the part's own answer.
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    return inner_.ReadAt(handle, offset, buffer, size, done);
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    return inner_.WriteAt(handle, offset, buffer, size, done);
  }

  LocalTime Now() override { return clock_.Now(); }
  std::uint64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  void Pause(std::uint64_t milliseconds) override { clock_.Pause(milliseconds); }
  bool BreakPending() override { return clock_.BreakPending(); }
  const char* BreakName() override { return clock_.BreakName(); }
  bool OpenTerminal() override { return console_.OpenTerminal(); }
  bool TerminalSize(int* columns, int* rows) override { return console_.TerminalSize(columns, rows); }
  void WriteTerminal(const char* data, std::size_t size) override { console_.WriteTerminal(data, size); }
  bool StandardOutputIsTerminal() override { return console_.StandardOutputIsTerminal(); }
  bool StandardErrorIsTerminal() override { return console_.StandardErrorIsTerminal(); }
  bool TerminalNeedsRedraw() override { return console_.TerminalNeedsRedraw(); }
  const char* TerminalEnvironment(const char* name) override { return console_.TerminalEnvironment(name); }
  bool LoadTerminalDescription(const char* type) override { return console_.LoadTerminalDescription(type); }
  std::string TerminalString(const char* capability, int first, int second) override {
    return console_.TerminalString(capability, first, second);
  }
  int TerminalNumber(const char* capability) override { return console_.TerminalNumber(capability); }
  bool LocaleIsUtf8() override { return console_.LocaleIsUtf8(); }
  void SetTerminalRelease(const std::string& text) override { console_.SetTerminalRelease(text); }

 protected:
  int Pass(const InnerCall& call) final { return call(); }

 private:
  ProcessClock& clock_;
  Console& console_;
};

}  // namespace zelpor
