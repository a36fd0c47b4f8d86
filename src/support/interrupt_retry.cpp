#include "support/interrupt_retry.h"

#include <cerrno>

namespace zelpor {

template <typename Call>
int InterruptRetry::Retry(Call call) {
  for (int interruptions = 1;; ++interruptions) {
    const int error = call();
    if (error != EINTR) return error;
    if (breaks_.BreakPending()) return EINTR;
    if (interruptions == kMaxInterruptions) return EIO;
  }
}

int InterruptRetry::Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) {
  return Retry([&] { return inner_.Open(path, mode, handle, opened); });
}

int InterruptRetry::OpenLink(const std::string& path, int* handle) {
  return Retry([&] { return inner_.OpenLink(path, handle); });
}

int InterruptRetry::ReadLink(int handle, std::string* target) {
  return Retry([&] { return inner_.ReadLink(handle, target); });
}

int InterruptRetry::Status(const std::string& path, FileStatus* status) {
  return Retry([&] { return inner_.Status(path, status); });
}

int InterruptRetry::LinkStatus(const std::string& path, FileStatus* status) {
  return Retry([&] { return inner_.LinkStatus(path, status); });
}

int InterruptRetry::StatusOfHandle(int handle, FileStatus* status) {
  return Retry([&] { return inner_.StatusOfHandle(handle, status); });
}

int InterruptRetry::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  return Retry([&] { return inner_.ListDirectory(path, names); });
}

// An interrupted transfer goes on from the bytes it had moved.
int InterruptRetry::ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  return Retry([&] {
    std::size_t moved = 0;
    const std::uint64_t at = offset == kInSequence ? offset : offset + *done;
    const int error = inner_.ReadAt(handle, at, static_cast<char*>(buffer) + *done, size - *done, &moved);
    *done += moved;
    return error;
  });
}

int InterruptRetry::WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size,
                            std::size_t* done) {
  *done = 0;
  return Retry([&] {
    std::size_t moved = 0;
    const std::uint64_t at = offset == kInSequence ? offset : offset + *done;
    const int error = inner_.WriteAt(handle, at, static_cast<const char*>(buffer) + *done, size - *done, &moved);
    *done += moved;
    return error;
  });
}

int InterruptRetry::FileSize(int handle, std::uint64_t* size) {
  return Retry([&] { return inner_.FileSize(handle, size); });
}

int InterruptRetry::Truncate(int handle, std::uint64_t size) {
  return Retry([&] { return inner_.Truncate(handle, size); });
}

int InterruptRetry::Remove(const std::string& path) {
  return Retry([&] { return inner_.Remove(path); });
}

int InterruptRetry::Sync(int handle) {
  return Retry([&] { return inner_.Sync(handle); });
}

int InterruptRetry::Rename(const std::string& from, const std::string& to) {
  return Retry([&] { return inner_.Rename(from, to); });
}

int InterruptRetry::SyncDirectory(const std::string& path) {
  return Retry([&] { return inner_.SyncDirectory(path); });
}

int InterruptRetry::LockDirectory(const std::string& path, bool shared, int* handle, long* holder) {
  return Retry([&] { return inner_.LockDirectory(path, shared, handle, holder); });
}

int InterruptRetry::LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only,
                              int* handle, long* holder) {
  return Retry([&] { return inner_.LockRange(path, offset, length, test_only, handle, holder); });
}

int InterruptRetry::HoldDirectory(const std::string& path, int* handle) {
  return Retry([&] { return inner_.HoldDirectory(path, handle); });
}

int InterruptRetry::Close(int handle) {
  const int error = inner_.Close(handle);
  return error == EINTR ? 0 : error;
}

}  // namespace zelpor
