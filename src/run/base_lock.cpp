#include "run/base_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace zelpor {

BaseLock::~BaseLock() {
  if (board_ >= 0) dos_.host().Close(board_);
  if (handle_ >= 0) dos_.host().Close(handle_);
  if (held_ >= 0) dos_.host().Close(held_);
}

namespace {

// The directory as a stop names it: without the separator the run puts after
// QuickBBS_Path, so that its last part is the directory's name.
std::string DirectoryName(Text quickbbs_path) {
  std::string name = quickbbs_path.ToString();
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  return name;
}

// "1 second", "30 seconds".
std::string Seconds(int seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

// Who holds Zelpor's own lock, as the waiting line names it.
std::string Holder(long holder) {
  return holder > 0 ? "process " + std::to_string(holder) : "another run (its process cannot be told)";
}

// Who holds the board's lock: a process of this machine where the kernel
// tells it, else perhaps a program on another one.
std::string ProgramHolding(Host& host, long holder) {
  if (holder <= 0) return "(its process cannot be told: it may run on another machine)";
  const std::string name = host.ProcessName(holder);
  const std::string user = host.ProcessUser(holder);
  return "(process " + std::to_string(holder) + (name.empty() ? "" : ", " + name) +
         (user.empty() ? "" : ", user " + user) + ")";
}

String80 BoardLockFile(Text quickbbs_path) { return String80(Concat(quickbbs_path, Text(kBoardLockFile))); }

// The file system or the file gives no lock for the board's programs: the
// words for it, or null where the error is none of those.
const char* WhyNoBoardLock(int error) {
  switch (error) {
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL:
    case ENOSYS: return "its file system has no byte-range locks";
    case EACCES:
    case EPERM:
    case EROFS: return "this user may not write it";
    case ELOOP: return "it is a symbolic link";
    case ENXIO: return "it is no regular file";
    default: return nullptr;
  }
}

}  // namespace

void BaseLock::TakeBoardLock(Text board_file, const std::string& path, int error, CodeLocation where) {
  board_decided_ = true;
  if (error == 0 || error == ENOENT) return;
  const char* why = WhyNoBoardLock(error);
  if (why == nullptr)
    dos_.StopOn(dos_error::FromErrno(error, dos_error::Direction::kOther), "lock", board_file.ToString(), path, where);
  warning_ = "zelpor: " + std::string(kBoardLockFile) + " (" + path + ") cannot be locked, " + why + " (" +
             std::strerror(error) + "): the board's other programs are not kept out while the run works\n";
}

BaseLock::Attempt BaseLock::TryBoth(Text quickbbs_path, const std::string& directory, Text board_file, long* holder,
                                    CodeLocation where) {
  Host& host = dos_.host();
  if (handle_ < 0) {
    const int error = host.LockDirectory(directory, false, &handle_, holder);
    if (error == EWOULDBLOCK) {
      handle_ = -1;
      return Attempt::kOtherRun;
    }
    if (error != 0) {
      handle_ = -1;
      if (error == ENOENT || error == ENOTDIR) {
        // Gone on the way: no run can work on it, and there is no board file.
        board_decided_ = true;
        return Attempt::kTaken;
      }
      dos_.StopOn(dos_error::FromErrno(error, dos_error::Direction::kOther), "lock", quickbbs_path.ToString(),
                  directory, where);
    }
  }
  if (board_decided_) return Attempt::kTaken;
  std::string path;
  int failure = 0;
  if (dos_.ResolveWithFailure(board_file, &path, &failure) != 0) {
    if (failure != 0) dos_.StopOn(failure, "look up", board_file.ToString(), "", where);
    board_decided_ = true;
    return Attempt::kTaken;
  }
  int error = host.LockRange(path, kBoardLockOffset, 1, false, &board_, holder);
  // A link is followed as the board's programs follow it when they open the
  // name, by the rule for every file of the base, and its file is locked.
  if (error == ELOOP) {
    const char* why = nullptr;
    if (const int refused = dos_.FollowLinksToWrite(&path, &why); refused != 0) {
      dos_.Fail(refused, "lock", board_file.ToString(), path, why);
      dos_.RuntimeErrorStop(dos_.TakePendingError(), where);
    }
    error = host.LockRange(path, kBoardLockOffset, 1, false, &board_, holder);
  }
  if (error == EWOULDBLOCK) {
    board_ = -1;
    return Attempt::kOtherProgram;
  }
  if (error != 0) board_ = -1;
  TakeBoardLock(board_file, path, error, where);
  return Attempt::kTaken;
}

void BaseLock::Take(Text quickbbs_path, int wait_seconds, bool quiet, CodeLocation where) {
  std::string directory = ".";
  int failure = 0;
  if (quickbbs_path.Length() > 0 && dos_.ResolveWithFailure(quickbbs_path, &directory, &failure) != 0) {
    if (failure != 0) dos_.StopOn(failure, "look up", DirectoryName(quickbbs_path), "", where);
    return;
  }
  Host& host = dos_.host();
  // The directory is opened once, by the rule for the links on its way, and
  // every file of the base is reached from it from now on: a directory on
  // the path swapped afterwards changes nothing.
  const int held_error = host.HoldDirectory(directory, &held_);
  if (held_error == ENOENT || held_error == ENOTDIR) return;
  if (held_error != 0) {
    held_ = -1;
    dos_.StopOn(dos_error::FromErrno(held_error, dos_error::Direction::kOpen), "open the directory",
                DirectoryName(quickbbs_path), directory, where);
  }
  const String80 board_file = BoardLockFile(quickbbs_path);
  const std::uint64_t until = host.MonotonicMilliseconds() + static_cast<std::uint64_t>(wait_seconds) * 1000u;
  long holder = 0;
  Attempt attempt = Attempt::kTaken;
  bool told = false;
  for (;;) {
    holder = 0;
    attempt = TryBoth(quickbbs_path, directory, board_file, &holder, where);
    if (attempt == Attempt::kTaken || host.BreakPending() || host.MonotonicMilliseconds() >= until) break;
    if (!told) {
      const std::string line =
          attempt == Attempt::kOtherRun
              ? "zelpor: the base in " + directory + " is in use by " + Holder(holder) + "; waiting up to " +
                    Seconds(wait_seconds)
              : "zelpor: the base in " + directory + " is locked by another program " + ProgramHolding(host, holder) +
                    "; waiting up to " + Seconds(wait_seconds);
      if (!dos_.ShowNotice(line) && !quiet) WriteStandardError(host, line + "\n");
      told = true;
    }
    // Another run or program has it: asked again a few times a second, with
    // the panel up to date on the terminal meanwhile.
    dos_.BeforeWait();
    host.Pause(std::min<std::uint64_t>(100, until - host.MonotonicMilliseconds()));
  }
  if (told) dos_.EndNotice();
  if (attempt == Attempt::kTaken) return;
  if (host.BreakPending()) dos_.CheckIo(where);
  std::string reason = "the message base in " + directory;
  if (attempt == Attempt::kOtherRun) {
    reason += " is in use by another run";
    reason += holder > 0 ? " (process " + std::to_string(holder) + ")" : " (its process cannot be told)";
  } else {
    reason += " is locked by another program " + ProgramHolding(host, holder);
  }
  if (wait_seconds > 0) reason += ", still after " + Seconds(wait_seconds);
  reason += "; nothing was touched (error 33)";
  dos_.StopWithReason(dos_error::kLockViolation, reason, where);
}

std::string DescribeBoardLock(DosNames& names, Host& host, std::string path, int wait_seconds) {
  int unused = -1;
  long holder = 0;
  int error = host.LockRange(path, kBoardLockOffset, 1, true, &unused, &holder);
  if (error == ELOOP) {
    const char* why = nullptr;
    if (const int refused = names.FollowLinksToWrite(&path, &why); refused != 0)
      return std::string("the run would stop with ") + std::to_string(refused) + ": " +
             (why != nullptr ? why : "its link cannot be followed");
    error = host.LockRange(path, kBoardLockOffset, 1, true, &unused, &holder);
  }
  if (error == EWOULDBLOCK) {
    return "another program holds the board's lock on it now " + ProgramHolding(host, holder) +
           (wait_seconds > 0 ? ": the run would wait for it, up to " + Seconds(wait_seconds)
                             : ": the run would stop with 33");
  }
  if (error == 0) return "the run locks it for the board's other programs; none holds the lock now";
  const char* why = WhyNoBoardLock(error);
  return std::string("the run cannot lock it for the board's other programs, ") +
         (why != nullptr ? why : std::strerror(error)) + "; it would go on under its own lock";
}

}  // namespace zelpor
