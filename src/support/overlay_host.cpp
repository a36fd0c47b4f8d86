/*
 * Lets a run see its own file changes while they are kept in memory over an inner host. The
 * overlays_ map holds the state by path: exists false hides a file, and loaded true means that the
 * bytes in memory are its content. The open_ map ties each handle given out here to a path and,
 * where there is one, an inner handle opened for reading. Reads go to the inner host until the
 * path is loaded, and the first write or truncation loads the whole file. Paths are compared as
 * spelled.
 */
#include "support/overlay_host.h"

#include "support/host_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelpor {
namespace {

bool Writes(Host::OpenMode mode) { return mode != Host::OpenMode::kRead; }

// Gives the last part of the path if it lies directly in the directory, and an empty string
// otherwise, which ListDirectory takes as not listed here.
std::string NameIn(const std::string& directory, const std::string& path) {
  const auto [parent, name] = SplitPath(path);
  const std::string want = directory.empty() ? "." : directory;
  if (parent != want && !(parent == "." && want == "./")) return "";
  return name;
}

}  // namespace

OverlayHost::~OverlayHost() {
  for (auto& [handle, file] : open_) {
    // An inner handle of -1 marks a file opened from memory, with nothing to close below.
    if (file.inner >= 0) inner_.Close(file.inner);
  }
}

// Null for a path that is untouched, removed or not yet loaded. The pointer is to the overlay's
// own bytes, so a later write, rename or removal changes what it shows.
const std::string* OverlayHost::Written(const std::string& path) const {
  const auto found = overlays_.find(path);
  return found == overlays_.end() || !found->second.exists || !found->second.loaded ? nullptr : &found->second.bytes;
}

// Copies the file into memory once. Handles on the same path share these bytes, so a write through
// one is seen by the others.
std::string& OverlayHost::Load(OpenFile& file) {
  Overlay& overlay = overlays_[file.path];
  if (!overlay.loaded) {
    overlay.bytes.clear();
    std::uint64_t size = 0;
    if (file.inner >= 0 && inner_.FileSize(file.inner, &size) == 0 && size > 0) {
      overlay.bytes.resize(static_cast<std::size_t>(size));
      std::size_t done = 0;
      inner_.ReadAt(file.inner, 0, overlay.bytes.data(), overlay.bytes.size(), &done);
      // Cut to what was really read, or a short read would leave zero bytes at the end.
      overlay.bytes.resize(done);
    }
    overlay.loaded = true;
  }
  return overlay.bytes;
}

int OverlayHost::Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) {
  OpenFile file{path, -1, false};
  const auto found = overlays_.find(path);
  const bool in_memory = found != overlays_.end() && found->second.exists;
  // Known to the map but gone: such a path must not fall through to the disk, where the file still
  // stands.
  const bool removed = found != overlays_.end() && !found->second.exists;
  FileStatus status;
  // Asks about the link itself, since Status would describe its target and the test below could
  // never see a link.
  const bool on_disk = !removed && inner_.LinkStatus(path, &status) == 0;
  if (on_disk && status.is_symbolic_link && !in_memory) return ELOOP;
  if (mode == OpenMode::kCreateNew && (in_memory || on_disk)) return EEXIST;
  if (removed && !Host::Creates(mode)) return ENOENT;
  // Whether the run could write the file is what the kernel says: a file
  // there is opened for reading and writing (and never written), a new one
  // must be allowed in its directory. Its answer is the run's.
  if (Writes(mode) && !in_memory) {
    if (on_disk) {
      int probe = -1;
      FileStatus probed;
      const int error = inner_.Open(path, OpenMode::kReadWrite, &probe, &probed);
      if (error != 0) return error;
      inner_.Close(probe);
    } else {
      const int error = inner_.MayCreateIn(DirectoryOfPath(path));
      if (error != 0) return error;
    }
  }
  // A file already held in memory keeps its bytes here even under a creating mode.
  if (Host::Creates(mode) && !in_memory) {
    // Made, or to be emptied by the caller, in memory: the file on the disk
    // is only read.
    overlays_[path] = Overlay{true, true, on_disk && mode != OpenMode::kCreateNew ? ReadWhole(path) : ""};
  }
  // Looked up again because the step above may have added the entry. A file on the disk opened for
  // both reading and writing is not loaded yet; it gets a reading handle, and its first write
  // moves it to memory.
  const auto overlay = overlays_.find(path);
  if (overlay == overlays_.end() || !overlay->second.loaded) {
    const int error = inner_.Open(path, OpenMode::kRead, &file.inner, opened);
    if (error != 0) return error;
  } else {
    *opened = FileStatus{};
    opened->is_regular_file = true;
    opened->has_write_permission = true;
  }
  *handle = next_handle_++;
  open_[*handle] = file;
  return 0;
}

// Replaces the entry for the path as a side effect, so both callers store their own entry
// afterwards. If the open fails, the map is left as it was.
std::string OverlayHost::ReadWhole(const std::string& path) {
  OpenFile file{path, -1, false};
  FileStatus status;
  if (inner_.Open(path, OpenMode::kRead, &file.inner, &status) != 0) return "";
  // Marked as not loaded so that Load reads the disk instead of returning at once.
  overlays_[path] = Overlay{true, false, std::string()};
  std::string bytes = Load(file);
  inner_.Close(file.inner);
  return bytes;
}

int OverlayHost::Status(const std::string& path, FileStatus* status) {
  const auto found = overlays_.find(path);
  // Removal is checked before the disk, or a removed file would be found there again.
  if (found != overlays_.end() && !found->second.exists) return ENOENT;
  const int error = inner_.Status(path, status);
  if (error == 0 || found == overlays_.end()) return error;
  // Made by the run, in memory.
  *status = FileStatus{};
  status->is_regular_file = true;
  status->has_write_permission = true;
  return 0;
}

int OverlayHost::LinkStatus(const std::string& path, FileStatus* status) {
  const auto found = overlays_.find(path);
  if (found != overlays_.end()) {
    if (!found->second.exists) return ENOENT;
    if (inner_.LinkStatus(path, status) != 0) {
      *status = FileStatus{};
      status->is_regular_file = true;
      status->has_write_permission = true;
    }
    return 0;
  }
  return inner_.LinkStatus(path, status);
}

int OverlayHost::StatusOfHandle(int handle, FileStatus* status) {
  if (handle == kStandardInput || handle == kStandardOutput || handle == kStandardError) {
    // A pipe, as under cron: the preview's output is gathered, never a terminal.
    *status = FileStatus{};
    status->is_pipe_or_socket = true;
    return 0;
  }
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  // The inner handle answers even after the content has moved to memory.
  if (found->second.inner >= 0) return inner_.StatusOfHandle(found->second.inner, status);
  *status = FileStatus{};
  status->is_regular_file = true;
  status->has_write_permission = true;
  return 0;
}

int OverlayHost::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  // The inner listing comes first, and the run's changes are then laid over it.
  const int error = inner_.ListDirectory(path, names);
  if (error != 0) return error;
  for (const auto& [file, overlay] : overlays_) {
    const std::string name = NameIn(path, file);
    if (name.empty()) continue;
    // A file on the disk that was changed in memory is in both places and must be listed once.
    auto at = std::find(names->begin(), names->end(), name);
    if (overlay.exists && at == names->end()) names->push_back(name);
    if (!overlay.exists && at != names->end()) names->erase(at);
  }
  return 0;
}

int OverlayHost::ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  if (handle == kStandardInput) return 0;
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  const auto overlay = overlays_.find(found->second.path);
  // Decided at each read, not at opening: a handle opened before another one's first write still
  // sees the new bytes.
  if (overlay == overlays_.end() || !overlay->second.loaded) {
    return inner_.ReadAt(found->second.inner, offset, buffer, size, done);
  }
  const std::string& bytes = overlay->second.bytes;
  // At or past the end is a success with nothing read. Elsewhere the count stops at the end: 5
  // bytes asked at offset 8 of 10 give 2.
  if (offset == kInSequence || offset >= bytes.size()) return 0;
  *done = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, *done);
  return 0;
}

int OverlayHost::WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) {
  *done = size;
  if (handle == kStandardOutput || handle == kStandardError) {
    (handle == kStandardOutput ? standard_output_ : standard_error_).append(static_cast<const char*>(buffer), size);
    return 0;
  }
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  std::string& bytes = Load(found->second);
  // A write in sequence goes to the end of the file, as there is no position kept per handle.
  const std::size_t at = offset == kInSequence ? bytes.size() : static_cast<std::size_t>(offset);
  // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make 7
  // bytes, with zeros at 3 and 4.
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  std::memcpy(bytes.data() + at, buffer, size);
  return 0;
}

int OverlayHost::FileSize(int handle, std::uint64_t* size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  const auto overlay = overlays_.find(found->second.path);
  if (overlay == overlays_.end() || !overlay->second.loaded) return inner_.FileSize(found->second.inner, size);
  *size = overlay->second.bytes.size();
  return 0;
}

int OverlayHost::Truncate(int handle, std::uint64_t size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  // A size larger than the present one pads with zero bytes.
  Load(found->second).resize(static_cast<std::size_t>(size));
  return 0;
}

int OverlayHost::Close(int handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  if (found->second.inner >= 0) inner_.Close(found->second.inner);
  // Only the handle goes; the bytes stay in overlays_ for the next open and for Written.
  open_.erase(found);
  return 0;
}

int OverlayHost::Remove(const std::string& path) {
  FileStatus status;
  if (Status(path, &status) != 0) return ENOENT;
  // The entry is kept as a mark of removal. Erasing it would bring the file on the disk back into
  // view.
  Overlay& overlay = overlays_[path];
  overlay.exists = false;
  overlay.loaded = true;
  overlay.bytes.clear();
  return 0;
}

// The bytes are taken first and the old name is marked as removed last, since ReadWhole makes an
// entry for the old name on its way. Whatever stood under the new name is replaced.
int OverlayHost::Rename(const std::string& from, const std::string& to) {
  FileStatus status;
  if (Status(from, &status) != 0) return ENOENT;
  const auto found = overlays_.find(from);
  // The bytes move to the new name; they are never two copies.
  std::string bytes = found != overlays_.end() && found->second.loaded ? std::move(found->second.bytes) : ReadWhole(from);
  overlays_[to] = Overlay{true, true, std::move(bytes)};
  overlays_[from] = Overlay{false, true, std::string()};
  // A handle open on the file goes on reaching it under its new name.
  for (auto& [handle, open] : open_) {
    // The inner handle is kept for closing, but reads now come from memory, because the new path
    // is loaded.
    if (open.path == from) open.path = to;
  }
  return 0;
}

int OverlayHost::LockDirectory(const std::string& path, bool, int* handle, long* holder) {
  // The lock asked for is shared whatever the caller wanted, so it can stand beside other shared
  // holders.
  return inner_.LockDirectory(path, true, handle, holder);
}

}  // namespace zelpor
