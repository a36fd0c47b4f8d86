/*
 * Passes file operations on to a real host while numbering and tracing each one, so that a test
 * can make a chosen operation fail. Every method calls Count first and lets its answer decide
 * between the real call and the configured fault. Writes in sequence to standard output are kept
 * in memory instead.
 */
#include "support/fake_host.h"

#include <cerrno>

namespace zelpor::testing {

// Operations are numbered from 1, and 0 switches a trigger off. With fail_at_ 3, only the third
// fails, or the third and all later ones if keep_failing_ is set.
bool FakeHost::Count(const std::string& what) {
  ++operations_;
  trace_.push_back(what);
  if (break_at_ != 0 && operations_ >= break_at_) break_pending_ = true;
  return fail_at_ != 0 && (operations_ == fail_at_ || (keep_failing_ && operations_ > fail_at_));
}

int FakeHost::Open(const std::string& path, OpenMode mode, int* handle) {
  if (Count("open " + path)) return fault_ == Fault::kNoHandle ? EMFILE : EIO;
  return real_.Open(path, mode, handle);
}

int FakeHost::ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
  if (Count("read " + std::to_string(handle))) {
    if (fault_ != Fault::kShortRead) {
      *done = 0;
      return EIO;
    }
    // A short read reports no error of its own; the caller can notice it only by the count in
    // done.
    return real_.ReadAt(handle, offset, buffer, size / 2, done);
  }
  return real_.ReadAt(handle, offset, buffer, size, done);
}

int FakeHost::WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size,
                      std::size_t* done) {
  const bool fail = Count("write " + std::to_string(handle));
  if (handle == kStandardOutput && offset == kInSequence) {
    if (fail) {
      *done = 0;
      return EIO;
    }
    standard_output.append(static_cast<const char*>(buffer), size);
    *done = size;
    return 0;
  }
  if (fail) {
    if (fault_ != Fault::kDiskFull) {
      *done = 0;
      return EIO;
    }
    // Half the data really reaches the file before ENOSPC, as on a disk that fills up mid-write.
    real_.WriteAt(handle, offset, buffer, size / 2, done);
    return ENOSPC;
  }
  return real_.WriteAt(handle, offset, buffer, size, done);
}

int FakeHost::FileSize(int handle, std::uint64_t* size) {
  if (Count("size " + std::to_string(handle))) return EIO;
  return real_.FileSize(handle, size);
}

int FakeHost::Truncate(int handle, std::uint64_t size) {
  if (Count("truncate " + std::to_string(handle))) return EIO;
  return real_.Truncate(handle, size);
}

int FakeHost::Close(int handle) {
  if (Count("close " + std::to_string(handle))) {
    // The real handle is closed even when a failure is reported, so it doesn't leak.
    real_.Close(handle);
    return EIO;
  }
  return real_.Close(handle);
}

}  // namespace zelpor::testing
