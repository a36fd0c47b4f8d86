// A whole host made of its parts: the files of one, the clock and the
// console break of another, the terminal and the locale of a third. Every
// call goes to its part; a host that overrides a call (a test's fake) changes
// only that call.
#pragma once

#include "support/host.h"

namespace zelpor {

// Owns none of its parts: they are held by reference and must outlive this object. Overriding a
// call here changes it for callers of this object only; a part that calls its own methods
// internally does not see the override.
class ComposedHost : public Host {
 public:
  // The parts may be three separate objects or the same one three times, which is how the
  // constructor from a single host uses it.
  ComposedHost(FileSystem& files, ProcessClock& clock, Console& console)
      : files_(files), clock_(clock), console_(console) {}
  // One host for every part.
  explicit ComposedHost(Host& whole) : ComposedHost(whole, whole, whole) {}

  // The handle that comes back belongs to the file part. It has a meaning only for calls that go
  // to that same part, so the handle calls below must not be sent elsewhere.
  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override {
    return files_.Open(path, mode, handle, opened);
  }
  int OpenLink(const std::string& path, int* handle) override { return files_.OpenLink(path, handle); }
  int ReadLink(int handle, std::string* target) override { return files_.ReadLink(handle, target); }
  // Status and LinkStatus stay separate all the way down; joining them would lose the difference
  // between a link and what it points to.
  int Status(const std::string& path, FileStatus* status) override { return files_.Status(path, status); }
  int LinkStatus(const std::string& path, FileStatus* status) override { return files_.LinkStatus(path, status); }
  int StatusOfHandle(int handle, FileStatus* status) override { return files_.StatusOfHandle(handle, status); }
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return files_.ListDirectory(path, names);
  }
  // Offset, size and the count done pass through unchanged, so a short transfer or a special
  // offset means here what it means to the file part.
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    return files_.ReadAt(handle, offset, buffer, size, done);
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    return files_.WriteAt(handle, offset, buffer, size, done);
  }
  int FileSize(int handle, std::uint64_t* size) override { return files_.FileSize(handle, size); }
  int Truncate(int handle, std::uint64_t size) override { return files_.Truncate(handle, size); }
  int Close(int handle) override { return files_.Close(handle); }
  int Remove(const std::string& path) override { return files_.Remove(path); }
  int Sync(int handle) override { return files_.Sync(handle); }
  int Rename(const std::string& from, const std::string& to) override { return files_.Rename(from, to); }
  int SyncDirectory(const std::string& path) override { return files_.SyncDirectory(path); }
  int MayCreateIn(const std::string& directory) override { return files_.MayCreateIn(directory); }
  int HoldDirectory(const std::string& path, int* handle) override { return files_.HoldDirectory(path, handle); }
  std::string RefusedLink() override { return files_.RefusedLink(); }
  // The shared flag and the holder pointer are handed on as they are; the choice between a shared
  // and an exclusive lock is left to the file part.
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override {
    return files_.LockDirectory(path, shared, handle, holder);
  }
  unsigned EffectiveUser() override { return files_.EffectiveUser(); }
  // The working directory is asked and changed on the same part that opens paths, so relative
  // names and the directory they start from stay in step.
  std::string CurrentDirectory() override { return files_.CurrentDirectory(); }
  int ChangeDirectory(const std::string& path) override { return files_.ChangeDirectory(path); }
  LocalTime Now() override { return clock_.Now(); }
  std::uint64_t MonotonicMilliseconds() override { return clock_.MonotonicMilliseconds(); }
  // Waiting and the two clock readings must come from one part: a fake clock that moves on in
  // Pause then shows the passed time in MonotonicMilliseconds.
  void Pause(std::uint64_t milliseconds) override { clock_.Pause(milliseconds); }
  bool BreakPending() override { return clock_.BreakPending(); }
  const char* BreakName() override { return clock_.BreakName(); }
  bool OpenTerminal() override { return console_.OpenTerminal(); }
  bool TerminalSize(int* columns, int* rows) override { return console_.TerminalSize(columns, rows); }
  void WriteTerminal(const char* data, std::size_t size) override { console_.WriteTerminal(data, size); }
  bool StandardOutputIsTerminal() override { return console_.StandardOutputIsTerminal(); }
  bool TerminalNeedsRedraw() override { return console_.TerminalNeedsRedraw(); }
  // Returns the console part's own pointer without copying the text, so its lifetime is whatever
  // that part gives it.
  const char* TerminalEnvironment(const char* name) override { return console_.TerminalEnvironment(name); }
  bool LoadTerminalDescription(const char* type) override { return console_.LoadTerminalDescription(type); }
  // Capabilities are asked of the same part that loaded the terminal description in
  // LoadTerminalDescription.
  std::string TerminalString(const char* capability, int first, int second) override {
    return console_.TerminalString(capability, first, second);
  }
  int TerminalNumber(const char* capability) override { return console_.TerminalNumber(capability); }
  bool LocaleIsUtf8() override { return console_.LocaleIsUtf8(); }
  void SetTerminalRelease(const std::string& text) override { console_.SetTerminalRelease(text); }

 private:
  // References cannot be bound again, so the parts are fixed for the life of the object.
  FileSystem& files_;
  ProcessClock& clock_;
  Console& console_;
};

}  // namespace zelpor
