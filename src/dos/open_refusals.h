// The rules by which a name that was found is refused for an open, as DOS
// would refuse it and as a run must: decided on what was opened (the
// descriptor, the link itself), never on the name beforehand, so that a name
// swapped in between changes nothing. Each answers the words for the refusal,
// or nullptr when there is none.
#pragma once

#include "host/host.h"

namespace zelpor {

// What is read to its end may not be a device that has none (a link to
// /dev/zero): kNone refuses every device, kTerminalOnly all but a terminal
// (what is typed there ends); the log and the report may be any.
enum class OpenDevices { kAny, kTerminalOnly, kNone };

// Of what was opened: a directory, a pipe or a socket (reading or writing
// one could wait for ever for its other end), a device the caller does not
// take, or for writing a file without a write permission bit (DOS's
// read-only attribute; root may write anywhere).
const char* RefusalOfOpened(const FileStatus& opened, Host::OpenMode mode, OpenDevices devices);

// Of an open the host refused: a directory opened for writing, a pipe with
// no reader or a socket.
const char* RefusalOfOpenError(int errno_value);

// Of a symbolic link met as the name: written through (or, with
// own_links_only, read through), a link that someone other than root or
// this user made could lead to any file this user may write.
const char* RefusalOfLink(const FileStatus& link, unsigned user, Host::OpenMode mode, bool own_links_only);

}  // namespace zelpor
