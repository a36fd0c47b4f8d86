/*
 * Resolves a path without letting the kernel follow a link: each component is opened with
 * O_NOFOLLOW relative to the directory reached so far, then examined through its own descriptor.
 * Split feeds a queue of names, and a link's target goes back in at its front. Descriptor owns
 * what was opened, so an early return closes it. Only a walk that succeeds touches *reached.
 */
#include "host/posix_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "host/host_path.h"
#include "host/link_rule.h"

namespace zelpor::posix {

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Assigned to itself, it would otherwise close the descriptor and keep the dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

namespace {

// Empty parts drop out: "a//b/" gives a, b. With c still queued, a link's target "x/y" put at the
// front gives x, y, c.
void Split(const std::string& path, std::deque<std::string>* parts, bool at_front) {
  std::deque<std::string> found;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) found.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) found.push_back(part);
  if (at_front) {
    parts->insert(parts->begin(), found.begin(), found.end());
  } else {
    parts->insert(parts->end(), found.begin(), found.end());
  }
}

}  // namespace

int WalkDirectories(int start, const std::string& path, const std::string& shown, Descriptor* reached,
                    std::string* refused) {
  std::deque<std::string> parts;
  Split(path, &parts, false);
  Descriptor here;
  int current = start;
  std::string walked = !path.empty() && path[0] == '/' ? "/" : shown;
  if (!path.empty() && path[0] == '/') {
    here = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here.valid()) return errno;
    current = here.get();
  }
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    // The name itself, whatever it is: a link is opened as the link.
    Descriptor next(::openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return errno;
    struct stat st;
    if (::fstat(next.get(), &st) != 0) return errno;
    const std::string named = JoinPath(walked, part);
    if (S_ISDIR(st.st_mode)) {
      // The move closes the directory left behind, so current must be taken anew.
      here = std::move(next);
      current = here.get();
      walked = named;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) return ENOTDIR;
    // Decided on the link as opened: its owner, then its target.
    if (!MayFollowLinkOf(st.st_uid, ::geteuid())) {
      *refused = "the symbolic link " + named + " on the way belongs to user " + std::to_string(st.st_uid) +
                 ", neither root nor this user";
      return EACCES;
    }
    if (++links > kMaxLinks) return ELOOP;
    char target[4096];
    const ssize_t length = ::readlinkat(next.get(), "", target, sizeof target);
    if (length < 0) return errno;
    // readlinkat cuts a long target without an error, so a full buffer may hold only part of it.
    if (static_cast<std::size_t>(length) == sizeof target) return ENAMETOOLONG;
    const std::string to(target, static_cast<std::size_t>(length));
    Split(to, &parts, true);
    // A relative target goes on from current, still the directory that holds the link.
    if (!to.empty() && to[0] == '/') {
      here = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!here.valid()) return errno;
      current = here.get();
      walked = "/";
    }
  }
  *reached = std::move(here);
  return 0;
}

}  // namespace zelpor::posix
