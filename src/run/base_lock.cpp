#include "run/base_lock.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace zelpor {

BaseLock::~BaseLock() {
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

// Who holds the lock, as the waiting line names it.
std::string Holder(long holder) {
  return holder > 0 ? "process " + std::to_string(holder) : "another run (its process cannot be told)";
}

}  // namespace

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
  const std::uint64_t until = host.MonotonicMilliseconds() + static_cast<std::uint64_t>(wait_seconds) * 1000u;
  long holder = 0;
  int error = 0;
  bool told = false;
  for (;;) {
    error = host.LockDirectory(directory, false, &handle_, &holder);
    if (error != EWOULDBLOCK || host.BreakPending() || host.MonotonicMilliseconds() >= until) break;
    if (!told) {
      const std::string line = "zelpor: the base in " + directory + " is in use by " + Holder(holder) +
                               "; waiting up to " + Seconds(wait_seconds);
      if (!dos_.ShowNotice(line) && !quiet) WriteStandardError(host, line + "\n");
      told = true;
    }
    // Another run has it: asked again a few times a second, with the panel
    // up to date on the terminal meanwhile.
    dos_.BeforeWait();
    host.Pause(std::min<std::uint64_t>(100, until - host.MonotonicMilliseconds()));
  }
  if (told) dos_.EndNotice();
  if (error == 0 || error == ENOENT || error == ENOTDIR) return;
  handle_ = -1;
  if (host.BreakPending()) dos_.CheckIo(where);
  if (error == EWOULDBLOCK) {
    std::string reason = "the message base in " + directory + " is in use by another run";
    reason += holder > 0 ? " (process " + std::to_string(holder) + ")" : " (its process cannot be told)";
    if (wait_seconds > 0) reason += ", still after " + Seconds(wait_seconds);
    reason += "; nothing was touched (error 33)";
    dos_.StopWithReason(dos_error::kLockViolation, reason, where);
  }
  dos_.StopOn(dos_error::FromErrno(error, dos_error::Direction::kOther), "lock", quickbbs_path.ToString(), directory,
              where);
}

}  // namespace zelpor
