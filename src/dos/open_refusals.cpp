/*
 * Turns the facts of an open into the words for refusing it, or nullptr to let it pass. The three
 * functions keep no state and differ in what they judge: the opened file, the errno of a failed
 * open, and a symbolic link.
 */
#include "dos/open_refusals.h"

#include <cerrno>

#include "host/link_rule.h"

namespace zelpor {

const char* RefusalOfOpened(const FileStatus& opened, Host::OpenMode mode, OpenDevices devices) {
  const bool writes = mode != Host::OpenMode::kRead;
  if (opened.is_directory) return "a directory";
  if (opened.is_pipe_or_socket) return "a pipe or a socket, not a file";
  // Directories and pipes are answered above, so that they are not called devices here.
  if (!opened.is_regular_file &&
      (devices == OpenDevices::kNone || (devices == OpenDevices::kTerminalOnly && !opened.is_terminal)))
    return "a device, not a file";
  if (writes && !opened.has_write_permission && !opened.is_character_device) return "no write permission";
  return nullptr;
}

const char* RefusalOfOpenError(int errno_value) {
  if (errno_value == EISDIR) return "a directory";
  if (errno_value == ENXIO) return "a pipe or a socket, not a file";
  return nullptr;
}

const char* RefusalOfLink(const FileStatus& link, unsigned user, Host::OpenMode mode, bool own_links_only) {
  const bool writes = mode != Host::OpenMode::kRead;
  // A plain read passes whoever owns the link; the owner counts for writes and under
  // own_links_only.
  if ((writes || own_links_only) && !MayFollowLinkOf(link.owner, user))
    return "a symbolic link owned by neither root nor this user";
  return nullptr;
}

}  // namespace zelpor
