// One run at a time on a message base: cron and a run by hand at once would
// interleave their rewrites of the same records. A run takes the lock right
// after the control file is read and keeps it to its end; a second run finds
// it held, touches no file at all (not even the log, which may be the first
// run's) and stops with 33. The lock is the kernel's, on the directory the
// base is in, so two control files that name the same directory in different
// spellings share it, and the board's software never sees it. Whoever may
// open the directory may take the lock too, and so hold up a run.
#pragma once

#include "support/dos_files.h"

namespace zelpor {

class BaseLock {
 public:
  explicit BaseLock(DosFiles& dos) : dos_(dos) {}
  ~BaseLock();
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // The directory of QuickBBS_Path (the current one when it is empty). A
  // directory that is not there takes no lock: no run can work on it. When
  // another run holds it, waits up to wait_seconds for it to be let go, and
  // says so once: on the panel, or on standard error unless quiet.
  void Take(Text quickbbs_path, int wait_seconds = 0, bool quiet = false, CodeLocation where = CodeLocation::Here());

 private:
  DosFiles& dos_;
  int handle_ = -1;
  int held_ = -1;  // the base directory, held to the end of the run
};

}  // namespace zelpor
