// A host that passes every call to another: the base of the hosts that change
// a few calls and leave the rest as they are (the retry of interrupted calls,
// the preview's memory overlay).
#pragma once

#include "support/host.h"

namespace zelpor {

// Arguments, results and out-parameters go through untouched, so an errno value such as EINTR
// reaches the caller just as the inner host gave it. A derived host overrides the calls it changes
// and reaches the wrapped host through inner_; calls the inner host makes on itself do not come
// back through those overrides. Host's functions are pure virtual, so one added there leaves this
// class abstract until it is forwarded here too.
class ForwardingHost : public Host {
 public:
  // Keeps a reference and takes no ownership, so inner must outlive this object.
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  // The handle is the inner host's own number, with no table in between, so it has a meaning only
  // for calls that reach that same host, such as ReadAt and Close.
  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override {
    return inner_.Open(path, mode, handle, opened);
  }
  int OpenLink(const std::string& path, int* handle) override { return inner_.OpenLink(path, handle); }
  int ReadLink(int handle, std::string* target) override { return inner_.ReadLink(handle, target); }
  int Status(const std::string& path, FileStatus* status) override { return inner_.Status(path, status); }
  int LinkStatus(const std::string& path, FileStatus* status) override { return inner_.LinkStatus(path, status); }
  int StatusOfHandle(int handle, FileStatus* status) override { return inner_.StatusOfHandle(handle, status); }
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return inner_.ListDirectory(path, names);
  }
  // An offset of kInSequence passes unchanged, so devices and pipes are still read in sequence
  // through the wrapper.
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    return inner_.ReadAt(handle, offset, buffer, size, done);
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    return inner_.WriteAt(handle, offset, buffer, size, done);
  }
  int FileSize(int handle, std::uint64_t* size) override { return inner_.FileSize(handle, size); }
  int Truncate(int handle, std::uint64_t size) override { return inner_.Truncate(handle, size); }
  int Close(int handle) override { return inner_.Close(handle); }
  int Remove(const std::string& path) override { return inner_.Remove(path); }
  int Sync(int handle) override { return inner_.Sync(handle); }
  int Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  int SyncDirectory(const std::string& path) override { return inner_.SyncDirectory(path); }
  int MayCreateIn(const std::string& directory) override { return inner_.MayCreateIn(directory); }
  int HoldDirectory(const std::string& path, int* handle) override { return inner_.HoldDirectory(path, handle); }
  // The words come from the inner host, which made the refused call; nothing is recorded here.
  std::string RefusedLink() override { return inner_.RefusedLink(); }
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override {
    return inner_.LockDirectory(path, shared, handle, holder);
  }
  unsigned EffectiveUser() override { return inner_.EffectiveUser(); }
  std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
  int ChangeDirectory(const std::string& path) override { return inner_.ChangeDirectory(path); }
  LocalTime Now() override { return inner_.Now(); }
  std::uint64_t MonotonicMilliseconds() override { return inner_.MonotonicMilliseconds(); }
  void Pause(std::uint64_t milliseconds) override { inner_.Pause(milliseconds); }
  bool BreakPending() override { return inner_.BreakPending(); }
  const char* BreakName() override { return inner_.BreakName(); }
  bool OpenTerminal() override { return inner_.OpenTerminal(); }
  bool TerminalSize(int* columns, int* rows) override { return inner_.TerminalSize(columns, rows); }
  void WriteTerminal(const char* data, std::size_t size) override { inner_.WriteTerminal(data, size); }
  bool StandardOutputIsTerminal() override { return inner_.StandardOutputIsTerminal(); }
  // The answer covers the time since the last question, so one question here must be exactly one
  // question to the inner host; an extra one could use up a redraw the caller never hears of.
  bool TerminalNeedsRedraw() override { return inner_.TerminalNeedsRedraw(); }
  const char* TerminalEnvironment(const char* name) override { return inner_.TerminalEnvironment(name); }
  bool LoadTerminalDescription(const char* type) override { return inner_.LoadTerminalDescription(type); }
  std::string TerminalString(const char* capability, int first, int second) override {
    return inner_.TerminalString(capability, first, second);
  }
  int TerminalNumber(const char* capability) override { return inner_.TerminalNumber(capability); }
  bool LocaleIsUtf8() override { return inner_.LocaleIsUtf8(); }
  void SetTerminalRelease(const std::string& text) override { inner_.SetTerminalRelease(text); }

 protected:
  // One reference serves files, clock and console alike, since Host joins the three. It is
  // protected so that an override in a derived host can still call the wrapped operation.
  Host& inner_;
};

}  // namespace zelpor
