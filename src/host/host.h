// The one seam between Zelpor and the operating system.
//
// Every call this program makes to the host (files, directory listings, the
// clock, the terminal, the console break) passes through Host, so that a test
// can put a fault at any single operation, deliver a console break at it, or
// set the clock. PosixHost is the real implementation; nothing else in the
// program calls the operating system.
//
// Host is three parts, by concern: the files (FileSystem), the clock and the
// console break (ProcessClock), and the terminal with the locale (Console).
// A host that changes one part (the retry of interrupted calls, the
// preview's overlay) is that part alone, and ComposedHost makes a whole host
// of parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelpor {

struct LocalTime {
  int year = 1980;
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 2;  // 0 (Sunday) to 6
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct FileStatus {
  bool is_directory = false;
  bool is_character_device = false;
  bool is_terminal = false;  // only from an open: a character device that is a terminal
  bool is_regular_file = false;
  bool is_pipe_or_socket = false;
  bool is_symbolic_link = false;  // only from LinkStatus
  bool has_write_permission = false;  // any of the write permission bits
  unsigned owner = 0;  // the owning user's number
  std::uint64_t device = 0;  // with the inode, names the file
  std::uint64_t inode = 0;
};

class FileSystem {
 public:
  // Handles 0, 1 and 2 are the standard input, output and error.
  static constexpr int kStandardInput = 0;
  static constexpr int kStandardOutput = 1;
  static constexpr int kStandardError = 2;
  // An offset that reads or writes a handle in sequence (devices, pipes).
  static constexpr std::uint64_t kInSequence = ~std::uint64_t{0};

  enum class OpenMode {
    kRead,               // existing file, read only
    kReadWrite,          // existing file, read and write
    kCreateWrite,        // create or empty, write only
    kCreateReadWrite,    // create or empty, read and write
    kCreateNew,          // create a file that is not there yet, read and write
  };
  // Whether opening in the mode makes the file when it is not there.
  static constexpr bool Creates(OpenMode mode) {
    return mode == OpenMode::kCreateWrite || mode == OpenMode::kCreateReadWrite || mode == OpenMode::kCreateNew;
  }

  virtual ~FileSystem() = default;

  // A symbolic link on the way of a path (any component but the last) is
  // followed only when root or the process's user owns it; else the call
  // answers EACCES (RefusedLink tells which). A link in the last component
  // is the caller's to decide on, as below.
  //
  // File operations answer 0 or an errno value. An interrupted call answers
  // EINTR (a console break, so that a run blocked on a device ends at once,
  // or another signal); the caller decides whether to try it again. Opening
  // never waits for the other end of a pipe.
  //
  // Open never follows a symbolic link in the last component of the name (it
  // answers ELOOP there; OpenLink and ReadLink look at the link itself), and
  // never empties a file: the caller decides on what was opened, in *opened,
  // the status of the descriptor, and only then empties it. A status that
  // cannot be taken is a failure of the open.
  virtual int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) = 0;
  // A handle on a symbolic link itself, for its status and its target.
  virtual int OpenLink(const std::string& path, int* handle) = 0;
  virtual int ReadLink(int handle, std::string* target) = 0;
  virtual int Status(const std::string& path, FileStatus* status) = 0;
  // The status of the name itself: a symbolic link is not followed.
  virtual int LinkStatus(const std::string& path, FileStatus* status) = 0;
  virtual int StatusOfHandle(int handle, FileStatus* status) = 0;
  virtual int ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // Reads or writes up to size bytes at offset; *done is what was moved. A
  // read of a file at an offset stops short only at the end of the file; a
  // read in sequence (kInSequence: a pipe, a terminal) gives what is there.
  virtual int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) = 0;
  virtual int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size,
                      std::size_t* done) = 0;
  virtual int FileSize(int handle, std::uint64_t* size) = 0;
  virtual int Truncate(int handle, std::uint64_t size) = 0;
  virtual int Close(int handle) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Answers once what was written to the file is on the disk.
  virtual int Sync(int handle) = 0;
  // Gives a file another name in the same directory, in one step: a file
  // that had the new name is replaced, never left half there.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Answers once the directory's entries (files made, renamed or removed in
  // it) are on the disk.
  virtual int SyncDirectory(const std::string& path) = 0;
  // Whether this process may make a file in the directory, as the kernel
  // answers for its effective user: its rights, the ACLs, a read-only disk.
  // Nothing is made.
  virtual int MayCreateIn(const std::string& directory) = 0;

  // Opens a directory and holds it while the handle is open: every path that
  // begins with this one is taken from the directory that was opened, never
  // looked up again, so a directory swapped on the way afterwards changes
  // nothing that is opened, made, renamed, removed, synced or locked there.
  virtual int HoldDirectory(const std::string& path, int* handle) = 0;
  // After a call that answered EACCES: words that name the symbolic link on
  // the way of its path that was not followed, and its owner; empty when the
  // kernel refused.
  virtual std::string RefusedLink() = 0;

  // A file of no name, open for reading and writing, that no other process
  // can reach and that is gone when its handle is closed: room on the disk
  // for bytes the process would otherwise hold in memory.
  virtual int OpenScratch(int* handle) = 0;

  // An advisory lock of the whole directory, kept until the handle is
  // closed: shared, or for this process alone. The lock is the kernel's and
  // changes no file, so the board's software never sees it. When another
  // process holds it, answers EWOULDBLOCK at once and that process's id in
  // *holder (0 when it cannot be told).
  virtual int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) = 0;

  // A write lock on bytes of a regular file, as the board's other programs
  // lock the base (an fcntl lock of one open file, so that closing another
  // descriptor of the file drops nothing), kept until the handle is closed.
  // With test_only nothing is taken and no handle kept: the answer tells
  // only whether another holds a lock there. Answers 0; EWOULDBLOCK when
  // another holds one, with its process in *holder (0 when the kernel cannot
  // tell it: a lock taken over the network, another user's process); EACCES
  // when this user may only read the file; ENOLCK, EOPNOTSUPP or EINVAL where
  // the file system has no such locks; ELOOP for a symbolic link, ENXIO for
  // a file that is no regular file (neither is opened for writing).
  virtual int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only,
                        int* handle, long* holder) = 0;
  // The program a process runs ("smbd"), or empty when it cannot be told.
  virtual std::string ProcessName(long process) = 0;
  // The user a process runs as, by name ("bbs") where the system names it,
  // else its number; empty when it cannot be told.
  virtual std::string ProcessUser(long process) = 0;

  // The user whose rights the process uses.
  virtual unsigned EffectiveUser() = 0;
  // Where relative names start.
  virtual std::string CurrentDirectory() = 0;
  // Relative names start in that directory from now on.
  virtual int ChangeDirectory(const std::string& path) = 0;
};

class ProcessClock {
 public:
  virtual ~ProcessClock() = default;

  virtual LocalTime Now() = 0;
  virtual std::uint64_t MonotonicMilliseconds() = 0;
  // Waits that long, or less when a signal arrives.
  virtual void Pause(std::uint64_t milliseconds) = 0;

  // A console break (SIGINT, SIGTERM or SIGHUP) has arrived.
  virtual bool BreakPending() = 0;
  // Its signal's name ("SIGTERM").
  virtual const char* BreakName() = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  // The controlling terminal, if the process has one. Output to it is best
  // effort: a terminal that goes away does not stop the run.
  virtual bool OpenTerminal() = 0;
  virtual bool TerminalSize(int* columns, int* rows) = 0;
  virtual void WriteTerminal(const char* data, std::size_t size) = 0;
  // Standard output goes to that same terminal.
  virtual bool StandardOutputIsTerminal() = 0;
  // Standard error goes to that same terminal.
  virtual bool StandardErrorIsTerminal() = 0;
  // The terminal was resized, or the run continued after a stop (Ctrl-Z and
  // fg), since the last question: what it shows must be drawn anew.
  virtual bool TerminalNeedsRedraw() = 0;
  // An environment variable that describes the terminal (TERM, NO_COLOR), or
  // null. No setting of the run comes from the environment.
  virtual const char* TerminalEnvironment(const char* name) = 0;
  // The terminfo description of a terminal type, in place of the one loaded
  // before; false when there is none.
  virtual bool LoadTerminalDescription(const char* type) = 0;
  // A string capability of that description by its terminfo name ("cup"),
  // its parameters filled in and without padding; empty when it has none.
  virtual std::string TerminalString(const char* capability, int first, int second) = 0;
  // A numeric capability ("colors"), or -1 when it has none.
  virtual int TerminalNumber(const char* capability) = 0;
  // The locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
  virtual bool LocaleIsUtf8() = 0;
  // What gives the user's shell the terminal back (its colours, its cursor),
  // sent before the run stops for Ctrl-Z.
  virtual void SetTerminalRelease(const std::string& text) = 0;
};

class Host : public FileSystem, public ProcessClock, public Console {};

// The real host. Relative names are taken relative to working_directory when
// one is given, else to the process's current directory.
class PosixHost : public Host {
 public:
  explicit PosixHost(std::string working_directory = "");
  ~PosixHost() override;

  // Installs the console-break handlers; SIGPIPE is ignored so that a closed
  // pipe shows as a failed write.
  static void InstallBreakHandlers();

  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override;
  int OpenLink(const std::string& path, int* handle) override;
  int ReadLink(int handle, std::string* target) override;
  int Status(const std::string& path, FileStatus* status) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int StatusOfHandle(int handle, FileStatus* status) override;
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
  int MayCreateIn(const std::string& directory) override;
  int HoldDirectory(const std::string& path, int* handle) override;
  std::string RefusedLink() override { return refused_; }
  int OpenScratch(int* handle) override;
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override;
  int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only, int* handle,
                long* holder) override;
  std::string ProcessName(long process) override;
  std::string ProcessUser(long process) override;
  unsigned EffectiveUser() override;
  std::string CurrentDirectory() override;
  int ChangeDirectory(const std::string& path) override;
  LocalTime Now() override;
  std::uint64_t MonotonicMilliseconds() override;
  void Pause(std::uint64_t milliseconds) override;
  bool BreakPending() override;
  const char* BreakName() override;
  bool OpenTerminal() override;
  bool TerminalSize(int* columns, int* rows) override;
  void WriteTerminal(const char* data, std::size_t size) override;
  bool StandardOutputIsTerminal() override;
  bool StandardErrorIsTerminal() override;
  bool TerminalNeedsRedraw() override;
  const char* TerminalEnvironment(const char* name) override;
  bool LoadTerminalDescription(const char* type) override;
  std::string TerminalString(const char* capability, int first, int second) override;
  int TerminalNumber(const char* capability) override;
  bool LocaleIsUtf8() override;
  void SetTerminalRelease(const std::string& text) override;

 private:
  std::string Absolute(const std::string& path) const;
  // Where a path's last component is reached from: a directory's descriptor
  // (held, walked to, or where relative names start) and the name in it.
  struct Place {
    int directory = -1;
    std::string name;
    int walked = -1;  // the descriptor the walk opened, closed with the place
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
  };
  int Locate(const std::string& path, Place* place);
  int LocateFrom(int start, const std::string& path, const std::string& shown, Place* place);
  // Where relative names start.
  int Start();

  std::string working_directory_;
  int working_fd_ = -1;
  struct Held {
    std::string path;
    int fd;
  };
  std::vector<Held> held_;
  std::string refused_;
  int terminal_ = -1;
};

}  // namespace zelpor
