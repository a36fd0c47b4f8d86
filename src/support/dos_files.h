// What stands in for the DOS file services: names as DOS reads them, the
// pending error number, the check after every file operation and the stop.
//
// Names: a backslash separates directories as a slash does; each component is
// matched as DOS matches it, without regard to case, an exact match first. A
// drive prefix has no meaning here and stays part of the name. A file with no
// write permission bit is read-only, also for root.
#pragma once

#include <array>
#include <cstdint>
#include "support/code_location.h"
#include <string>

#include "support/bounded_string.h"
#include "support/dos_error.h"
#include "support/host.h"

namespace zelpor {

// How far a file object keeps a name; FileExists cuts the same way, so the
// test and the open refer to the same file.
inline constexpr int kFileNameLength = 79;
using FileName = BoundedString<kFileNameLength>;

// Thrown by the stop; the program entry turns it into the exit status.
struct RunStop {
  int exit_status;
};

// What the screen must do before text goes to standard output and before the
// run stops, so that the terminal shows the display's last state and is left
// usable.
class ConsoleGuard {
 public:
  virtual ~ConsoleGuard() = default;
  virtual void BeforeStandardOutput() = 0;
  virtual void BeforeStop() = 0;
};

// A text file whose collected text the stop passes to its file.
class FlushOnStop {
 public:
  virtual ~FlushOnStop() = default;
  virtual void FlushForStop() = 0;
};

class DosFiles {
 public:
  explicit DosFiles(Host& host) : host_(host) {}
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  Host& host() { return host_; }

  // Finds the host path of a DOS name. A missing directory part gives 3; a
  // missing last component is not an error here (the name is kept as given).
  int Resolve(Text name, std::string* path);

  // True when a directory entry of that name exists, whatever it is; ? and *
  // in the last component match any entry. Never fails.
  bool FileExists(Text name);

  // Opens a resolved host path as DOS would: directories and read-only files
  // refuse every mode but reading. Answers 0 or a DOS error number.
  int OpenPath(const std::string& path, Host::OpenMode mode, int* handle);

  // The pending error number: the first failure since the last check.
  void Fail(int number) {
    if (pending_error_ == 0) pending_error_ = number;
  }
  bool HasPendingError() const { return pending_error_ != 0; }
  int PendingError() const { return pending_error_; }
  int TakePendingError() {
    const int number = pending_error_;
    pending_error_ = 0;
    return number;
  }

  // The check after a file operation: a pending error stops the run, and so
  // does a console break, except inside a section that must complete.
  void CheckIo(CodeLocation where = CodeLocation::Here());
  [[noreturn]] void RuntimeErrorStop(int number, CodeLocation where = CodeLocation::Here());

  // A console break that arrives inside such a section takes effect at the
  // first check after it.
  void EnterMustComplete() { ++must_complete_depth_; }
  void LeaveMustComplete() { --must_complete_depth_; }

  void SetConsoleGuard(ConsoleGuard* guard) { console_guard_ = guard; }
  void BeforeStandardOutput() {
    if (console_guard_ != nullptr) console_guard_->BeforeStandardOutput();
  }
  void Register(FlushOnStop* file);
  void Unregister(FlushOnStop* file);

 private:
  Host& host_;
  int pending_error_ = 0;
  int must_complete_depth_ = 0;
  ConsoleGuard* console_guard_ = nullptr;
  std::array<FlushOnStop*, 8> open_text_files_{};
};

// The stop message: "Runtime error NNN at XXXX:YYYY." and CR LF.
std::string StopMessage(int number, CodeLocation where);

// A section that must complete before a console break takes effect.
class MustComplete {
 public:
  explicit MustComplete(DosFiles& dos) : dos_(dos) { dos_.EnterMustComplete(); }
  ~MustComplete() { dos_.LeaveMustComplete(); }
  MustComplete(const MustComplete&) = delete;
  MustComplete& operator=(const MustComplete&) = delete;

 private:
  DosFiles& dos_;
};

}  // namespace zelpor
