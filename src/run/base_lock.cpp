#include "run/base_lock.h"

#include <cerrno>
#include <string>

namespace zelpor {

BaseLock::~BaseLock() {
  if (handle_ >= 0) dos_.host().Close(handle_);
}

void BaseLock::Take(Text quickbbs_path, bool shared, CodeLocation where) {
  std::string directory = ".";
  int failure = 0;
  if (quickbbs_path.Length() > 0 && dos_.Lookup(quickbbs_path, &directory, &failure) != 0) {
    if (failure != 0) dos_.StopOn(failure, "look up", quickbbs_path.ToString(), "", where);
    return;
  }
  long holder = 0;
  const int error = dos_.host().LockDirectory(directory, shared, &handle_, &holder);
  if (error == 0 || error == ENOENT || error == ENOTDIR) return;
  handle_ = -1;
  if (error == EWOULDBLOCK) {
    std::string reason = "the message base in " + directory + " is in use by another run";
    if (holder > 0) reason += " (process " + std::to_string(holder) + ")";
    reason += "; nothing was touched (error 33)";
    dos_.StopWithReason(dos_error::kLockViolation, reason, where);
  }
  dos_.StopOn(dos_error::FromErrno(error, dos_error::Direction::kOther), "lock", quickbbs_path.ToString(), directory,
              where);
}

}  // namespace zelpor
