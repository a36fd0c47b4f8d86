// One run at a time on a message base, and no run while the board's other
// programs write it.
//
// Zelpor's own runs: cron and a run by hand at once would interleave their
// rewrites of the same records. A run takes the lock right after the control
// file is read and keeps it to its end; a second run finds it held, touches
// no file at all (not even the log, which may be the first run's) and stops
// with 33. The lock is the kernel's, on the directory the base is in, so two
// control files that name the same directory in different spellings share
// it, and the board's software never sees it. Whoever may open the directory
// may take the lock too, and so hold up a run.
//
// The board's other programs (its nodes under DOSEMU, DOS machines through
// Samba, the tosser, the packer) keep each other out of the base by a lock
// of one byte, at offset 407 of MSGINFO.BBS, past its one record, taken
// before an update and let go after it. The run holds that lock too, from
// before it reads the base to after its last write, and honours it: another
// program's lock stops it as another run's does.
#pragma once

#include <string>

#include "dos/dos_files.h"

namespace zelpor {

// Where the board's programs lock the base.
inline constexpr char kBoardLockFile[] = "MSGINFO.BBS";
inline constexpr std::uint64_t kBoardLockOffset = 407;

class BaseLock {
 public:
  explicit BaseLock(DosFiles& dos) : dos_(dos) {}
  ~BaseLock();
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // The directory of QuickBBS_Path (the current one when it is empty), and
  // MSGINFO.BBS in it. A directory that is not there takes no lock: no run
  // can work on it; a base without MSGINFO.BBS is locked for Zelpor's runs
  // alone. When another run or another program holds a lock, waits up to
  // wait_seconds for both to be let go, and says so once: on the panel, or
  // on standard error unless quiet.
  void Take(Text quickbbs_path, int wait_seconds = 0, bool quiet = false, CodeLocation where = CodeLocation::Here());

  // A line for standard error when the board's lock could not be taken
  // though MSGINFO.BBS is there (a file system without such locks, a file
  // this user may only read); empty otherwise.
  const std::string& warning() const { return warning_; }

 private:
  enum class Attempt { kTaken, kOtherRun, kOtherProgram };
  Attempt TryBoth(Text quickbbs_path, const std::string& directory, Text board_file, long* holder,
                  CodeLocation where);
  void TakeBoardLock(Text board_file, const std::string& path, int error, CodeLocation where);

  DosFiles& dos_;
  int handle_ = -1;
  int held_ = -1;  // the base directory, held to the end of the run
  int board_ = -1;  // MSGINFO.BBS, whose byte 407 is locked while it is open
  bool board_decided_ = false;
  std::string warning_;
};

// The board's lock on MSGINFO.BBS (at path, as resolved, a link followed as
// the run follows it) as a preview tells it: whether the run can take it,
// and whether another program holds it now.
std::string DescribeBoardLock(DosNames& names, Host& host, std::string path, int wait_seconds);

}  // namespace zelpor
