// The POSIX host's walk of the directories on a path: one component at a
// time from a directory's descriptor, as the kernel walks it, with the rule
// for links of link_rule.h.
#pragma once

#include <string>

namespace zelpor::posix {

// A descriptor the walk opened; closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Walks path's directories from start (a descriptor or AT_FDCWD) into
// *reached, left invalid when the walk stays at start. A link the rule does
// not follow answers EACCES and names itself in *refused, spelled from shown.
int WalkDirectories(int start, const std::string& path, const std::string& shown, Descriptor* reached,
                    std::string* refused);

}  // namespace zelpor::posix
