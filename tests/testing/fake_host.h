// The real host over a scratch directory, with what a test needs on top: a
// clock it sets, a terminal it reads, and a fault or a console break at any
// single file operation.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/composed_host.h"
#include "host/host.h"

namespace zelpor::testing {

enum class Fault {
  kIoError,    // the operation fails with EIO
  kDiskFull,   // a write takes half the bytes, then ENOSPC
  kShortRead,  // a read gives half the bytes
  kShortWrite,  // a write takes half the bytes and reports no error
  kNoHandle,   // an open finds no handle left
  kInterrupted,  // the operation answers EINTR, with no console break
};

// The real host a fake one passes the rest to, made before the forwarding
// base that reaches it.
struct RealHostOf {
  explicit RealHostOf(const std::string& directory) : real_(directory) {}
  PosixHost real_;
};

class FakeHost : private RealHostOf, public ComposedHost {
 public:
  explicit FakeHost(const std::string& directory) : RealHostOf(directory), ComposedHost(real_) {}

  LocalTime clock;
  std::uint64_t milliseconds = 0;
  bool has_terminal = false;
  int terminal_columns = 80;
  int terminal_rows = 25;
  std::string terminal_output;

  // The file operations counted: open, read, write, size, truncate, close.
  int operations() const { return operations_; }
  // Operation k (from 1) fails; with keep_failing every later one too.
  void FailAt(int k, Fault fault, bool keep_failing = false) {
    fail_at_ = k;
    fault_ = fault;
    keep_failing_ = keep_failing;
  }
  // A console break arrives just before operation k.
  void BreakAt(int k) { break_at_ = k; }
  int break_at() const { return break_at_; }

  // Name lookups (status calls and listings) are counted on their own: lookup
  // k fails with errno_value (EIO when 0), and every later one with always.
  int lookups() const { return lookups_; }
  // Directory listings among them.
  int listings = 0;
  void FailLookupAt(int k, int errno_value, bool always = false) {
    fail_lookup_at_ = k;
    lookup_errno_ = errno_value;
    keep_failing_lookups_ = always;
  }
  // A symbolic link of this name (the last component) is owned by someone
  // other than root and this user.
  std::string foreign_link;
  // What each counted operation was, in order ("open bbs/MSGTXT.BBS", "write MSGTXT.BBS", ...).
  const std::vector<std::string>& trace() const { return trace_; }
  // Where each write that reached a file went, in order.
  struct FileWrite {
    std::string file;
    std::uint64_t offset;
    bool operator==(const FileWrite&) const = default;
  };
  const std::vector<FileWrite>& writes() const { return writes_; }

  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override;
  int OpenLink(const std::string& path, int* handle) override;
  int ReadLink(int handle, std::string* target) override;
  int Status(const std::string& path, FileStatus* status) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int StatusOfHandle(int handle, FileStatus* status) override;
  // Called with the name just before each open: where a test swaps the file
  // for a pipe or a link after the run looked at the name.
  std::function<void(const std::string& path)> before_open;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override;
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override;
  int FileSize(int handle, std::uint64_t* size) override;
  int Truncate(int handle, std::uint64_t size) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int Sync(int handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& path) override;
  // A scratch file: opened as the real host opens it, or refused with
  // scratch_error; after scratch_writes writes (-1: no limit) the disk under
  // it is full.
  int OpenScratch(int* handle) override;
  int scratch_error = 0;
  int scratch_writes = -1;
  int scratches_opened = 0;
  // The board's lock is a counted operation ("lock NAME"), where a fault can
  // be put too; lock_range_error, when set, is every lock's answer (ENOLCK:
  // a file system without such locks).
  int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only, int* handle,
                long* holder) override;
  int lock_range_error = 0;
  // Every change the run made to the disk, in order, with what a power cut
  // model needs to make it again or leave it out: files by their inode,
  // names by their path.
  struct Change {
    enum Kind { kCreate, kWrite, kTruncate, kSync, kRename, kRemove, kSyncDirectory } kind;
    std::uint64_t inode = 0;  // the file written, truncated, synced or created
    std::string path;         // the name made, removed or renamed (from), or the directory synced
    std::string to;           // a rename's new name
    std::uint64_t offset = 0;  // a write's offset, a truncate's size
    std::string bytes;         // a write's bytes
  };
  bool record_changes = false;
  const std::vector<Change>& changes() const { return changes_; }

  // Called before counted operation k is made, with k: where a test starts a
  // second run beside this one, or ends this one as a kill would.
  std::function<void(int)> before_operation;
  // Each reading of the clock takes the next of these, while there are any.
  std::vector<LocalTime> clock_readings;
  LocalTime Now() override {
    if (clock_readings.empty()) return clock;
    clock = clock_readings.front();
    clock_readings.erase(clock_readings.begin());
    return clock;
  }
  // The status of an open handle fails.
  bool fail_status_of_handles = false;
  std::uint64_t MonotonicMilliseconds() override { return milliseconds; }
  // A pause passes on the fake clock at once; the hook sees each.
  int pauses = 0;
  std::function<void(int)> on_pause;
  void Pause(std::uint64_t wait) override {
    ++pauses;
    milliseconds += wait;
    if (on_pause) on_pause(pauses);
  }
  bool BreakPending() override { return break_pending_; }
  const char* BreakName() override { return "SIGINT"; }
  bool OpenTerminal() override { return has_terminal; }
  bool TerminalSize(int* columns, int* rows) override {
    *columns = terminal_columns;
    *rows = terminal_rows;
    return has_terminal;
  }
  void WriteTerminal(const char* data, std::size_t size) override { terminal_output.append(data, size); }
  bool standard_output_is_terminal = false;
  bool StandardOutputIsTerminal() override { return has_terminal && standard_output_is_terminal; }
  bool standard_error_is_terminal = false;
  bool StandardErrorIsTerminal() override { return has_terminal && standard_error_is_terminal; }
  bool standard_output_is_pipe = false;
  // The terminal's type (its description comes from the machine's terminfo
  // database), the locale's character set, and a redraw asked for once.
  std::map<std::string, std::string> environment = {{"TERM", "xterm-256color"}};
  bool locale_is_utf8 = true;
  bool LocaleIsUtf8() override { return locale_is_utf8; }
  // What the Ctrl-Z handler would send.
  std::string terminal_release;
  void SetTerminalRelease(const std::string& text) override { terminal_release = text; }
  bool redraw_wanted = false;
  bool TerminalNeedsRedraw() override {
    const bool wanted = redraw_wanted;
    redraw_wanted = false;
    return wanted;
  }
  const char* TerminalEnvironment(const char* name) override {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  }

  // Standard output as the run wrote it (the stop message, a report), and
  // standard error.
  std::string standard_output;
  std::string standard_error;

 private:
  // Counts an operation; answers whether it must fail.
  bool Count(const std::string& what);
  std::string NameOf(int handle) const;

  int operations_ = 0;
  int fail_at_ = 0;
  Fault fault_ = Fault::kIoError;
  bool keep_failing_ = false;
  int break_at_ = 0;
  bool LookupFails();
  int FailureErrno() const { return fault_ == Fault::kInterrupted ? EINTR : EIO; }
  int lookups_ = 0;
  int fail_lookup_at_ = 0;
  int lookup_errno_ = 0;
  bool keep_failing_lookups_ = false;
  bool break_pending_ = false;
  std::vector<std::string> trace_;
  std::vector<FileWrite> writes_;
  std::map<int, std::string> names_;
  std::map<int, std::uint64_t> inodes_;
  std::map<int, std::string> link_handles_;  // handles on symbolic links themselves, by name
  bool IsForeignLink(const std::string& path) const {
    return !foreign_link.empty() && path.size() >= foreign_link.size() &&
           path.compare(path.size() - foreign_link.size(), foreign_link.size(), foreign_link) == 0;
  }
  std::vector<Change> changes_;
  std::vector<int> scratch_handles_;
  void Record(Change change) {
    if (record_changes) changes_.push_back(std::move(change));
  }
  std::uint64_t InodeOf(int handle) const {
    const auto found = inodes_.find(handle);
    return found == inodes_.end() ? 0 : found->second;
  }
};

}  // namespace zelpor::testing
