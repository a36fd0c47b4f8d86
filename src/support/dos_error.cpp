/*
 * Translates errno values into the smaller set of DOS error codes, several to one code, with
 * general failure for the rest.
 */
#include "support/dos_error.h"

#include <cerrno>

namespace zelpor::dos_error {

// Zero has no case of its own and would come out as a general failure, so callers test for success
// first.
int FromErrno(int errno_value, Direction direction) {
  switch (errno_value) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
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
    // The one case that needs the direction: a device error while opening is neither a read nor a
    // write fault.
    case EIO:
      return direction == Direction::kWrite ? kWriteFault
             : direction == Direction::kRead ? kReadFault
                                             : kGeneralFailure;
    default: return kGeneralFailure;
  }
}

}  // namespace zelpor::dos_error
