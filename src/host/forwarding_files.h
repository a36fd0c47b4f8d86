// Files that pass every call to other files: the base of a part of the host
// that changes a few calls and leaves the rest as they are (the retry of
// interrupted calls, the preview's memory overlay), and the files of a host
// made of parts (ComposedHost).
#pragma once

#include "host/host.h"

namespace zelpor {

// A call on its way to the inner files, as Pass gets it: it may be made
// again, and a transfer then goes on from the bytes it had moved.
class InnerCall {
 public:
  template <typename Call>
  explicit InnerCall(Call& call) : call_(&call), make_([](void* c) { return (*static_cast<Call*>(c))(); }) {}
  int operator()() const { return make_(call_); }

 private:
  void* call_;
  int (*make_)(void*);
};

// Base is the part (FileSystem) or the whole (Host) whose files these are.
template <typename Base>
class FilesForwardedTo : public Base {
 public:
  using OpenMode = FileSystem::OpenMode;
  explicit FilesForwardedTo(FileSystem& inner) : inner_(inner) {}

  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override {
    return Through([&] { return inner_.Open(path, mode, handle, opened); });
  }
  int OpenLink(const std::string& path, int* handle) override {
    return Through([&] { return inner_.OpenLink(path, handle); });
  }
  int ReadLink(int handle, std::string* target) override {
    return Through([&] { return inner_.ReadLink(handle, target); });
  }
  int Status(const std::string& path, FileStatus* status) override {
    return Through([&] { return inner_.Status(path, status); });
  }
  int LinkStatus(const std::string& path, FileStatus* status) override {
    return Through([&] { return inner_.LinkStatus(path, status); });
  }
  int StatusOfHandle(int handle, FileStatus* status) override {
    return Through([&] { return inner_.StatusOfHandle(handle, status); });
  }
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return Through([&] { return inner_.ListDirectory(path, names); });
  }
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    *done = 0;
    return Through([&] { return ReadOn(handle, offset, buffer, size, done); });
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    *done = 0;
    return Through([&] { return WriteOn(handle, offset, buffer, size, done); });
  }
  int FileSize(int handle, std::uint64_t* size) override {
    return Through([&] { return inner_.FileSize(handle, size); });
  }
  int Truncate(int handle, std::uint64_t size) override {
    return Through([&] { return inner_.Truncate(handle, size); });
  }
  int Close(int handle) override { return inner_.Close(handle); }
  int Remove(const std::string& path) override { return Through([&] { return inner_.Remove(path); }); }
  int Sync(int handle) override { return Through([&] { return inner_.Sync(handle); }); }
  int Rename(const std::string& from, const std::string& to) override {
    return Through([&] { return inner_.Rename(from, to); });
  }
  int SyncDirectory(const std::string& path) override { return Through([&] { return inner_.SyncDirectory(path); }); }
  int MayCreateIn(const std::string& directory) override { return inner_.MayCreateIn(directory); }
  int HoldDirectory(const std::string& path, int* handle) override {
    return Through([&] { return inner_.HoldDirectory(path, handle); });
  }
  std::string RefusedLink() override { return inner_.RefusedLink(); }
  int OpenScratch(int* handle) override { return Through([&] { return inner_.OpenScratch(handle); }); }
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override {
    return Through([&] { return inner_.LockDirectory(path, shared, handle, holder); });
  }
  int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only, int* handle,
                long* holder) override {
    return Through([&] { return inner_.LockRange(path, offset, length, test_only, handle, holder); });
  }
  std::string ProcessName(long process) override { return inner_.ProcessName(process); }
  std::string ProcessUser(long process) override { return inner_.ProcessUser(process); }
  unsigned EffectiveUser() override { return inner_.EffectiveUser(); }
  std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
  int ChangeDirectory(const std::string& path) override { return inner_.ChangeDirectory(path); }

 protected:
  // Every call that answers an error number passes here, but Close: a
  // descriptor is released whatever close answers. A part that changes how
  // the calls are made (tries them again) changes this, and may give the
  // transfers, a run's most frequent calls, the same way straight (with
  // ReadOn and WriteOn).
  virtual int Pass(const InnerCall& call) { return call(); }

  // One try of a transfer, going on from the *done bytes moved before.
  int ReadOn(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
    std::size_t moved = 0;
    const std::uint64_t at = offset == FileSystem::kInSequence ? offset : offset + *done;
    const int error = inner_.ReadAt(handle, at, static_cast<char*>(buffer) + *done, size - *done, &moved);
    *done += moved;
    return error;
  }
  int WriteOn(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) {
    std::size_t moved = 0;
    const std::uint64_t at = offset == FileSystem::kInSequence ? offset : offset + *done;
    const int error = inner_.WriteAt(handle, at, static_cast<const char*>(buffer) + *done, size - *done, &moved);
    *done += moved;
    return error;
  }

  FileSystem& inner_;

 private:
  template <typename Call>
  int Through(Call call) {
    return Pass(InnerCall(call));
  }
};

using ForwardingFiles = FilesForwardedTo<FileSystem>;

}  // namespace zelpor
