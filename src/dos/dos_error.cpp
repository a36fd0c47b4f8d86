/*
 * Two stateless switch tables: the first turns a host errno into the number a run stops with, the
 * second turns such a number into a short phrase. Both answer any input, with general failure as
 * the fallback.
 */
#include "dos/dos_error.h"

#include <cerrno>

namespace zelpor::dos_error {

// Zero does not count as success: it falls to the default and gives 162, so callers test for an
// error first.
int FromErrno(int errno_value, Direction direction) {
  switch (errno_value) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    // DosNames::FollowLinksToWrite also passes ELOOP itself, once kMaxLinks links are used up.
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    case EROFS: return kDiskWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kDriveNotReady;
    case ESPIPE: return kSeekError;
    // Only a console break interrupts a call for good.
    case EINTR: return kConsoleBreak;
    // Only here does direction matter: 160 for a write, 161 for a read, 162 for an open or a
    // look-up.
    case EIO:
      return direction == Direction::kWrite ? kWriteFault
             : direction == Direction::kRead ? kReadFault
                                             : kGeneralFailure;
    default: return kGeneralFailure;
  }
}

// The phrases are string literals, never null and not to be freed.
const char* Words(int number) {
  switch (number) {
    case kFileNotFound: return "no such file";
    case kPathNotFound: return "no such directory";
    case kTooManyOpenFiles: return "no file handle left";
    case kAccessDenied: return "access denied";
    case kLockViolation: return "in use by another run";
    // FromErrno never gives this number, since reaching the end of a file sets no errno.
    case kDiskReadError: return "the file ends before the record";
    case kDiskWriteError: return "the disk is full";
    case kFileNotAssigned: return "no file name";
    case kFileNotOpen: return "the file is not open";
    case kFileNotOpenForInput: return "the file is not open for reading";
    case kFileNotOpenForOutput: return "the file is not open for writing";
    case kDiskWriteProtected: return "the disk is write-protected";
    case kDriveNotReady: return "the device is not ready";
    case kSeekError: return "seek error";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    case kConsoleBreak: return "stopped";
    default: return "general failure";
  }
}

}  // namespace zelpor::dos_error
