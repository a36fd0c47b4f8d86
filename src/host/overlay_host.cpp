/*
 * Lets a run write, truncate, rename and remove files while the changes stay in memory and the
 * disk's files keep their bytes. overlays_, keyed by path, holds a name's changed pages, its size
 * and whether it still exists; open_ ties a handle to a path, so handles on one path see the same
 * changes. A name without an entry is read through the inner host, and the first write or
 * truncation makes its entry. Reads then take each page from memory, or else from the disk
 * beneath. The right to write is settled when a file is opened, not at each write.
 */
#include "host/overlay_host.h"

#include "host/host_path.h"
#include "host/write_probe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelpor {
namespace {

bool Writes(Host::OpenMode mode) { return mode != Host::OpenMode::kRead; }

// Directories are compared as text, an empty one standing for ".": in "bbs", "bbs/F" gives "F"; in
// "" or "./", "F" gives "F". An empty answer means that the path lies elsewhere.
std::string NameIn(const std::string& directory, const std::string& path) {
  const auto [parent, name] = SplitPath(path);
  const std::string want = directory.empty() ? "." : directory;
  if (parent != want && !(parent == "." && want == "./")) return "";
  return name;
}

// The status of a file the run made in memory.
FileStatus MadeInMemory() {
  FileStatus status;
  status.is_regular_file = true;
  status.has_write_permission = true;
  return status;
}

}  // namespace

// Three kinds of inner handle may be left: those behind open files, those beneath overlays, and
// those the caller was given as they are. The pages are dropped and reach no disk.
OverlayHost::~OverlayHost() {
  for (auto& [handle, file] : open_) {
    if (file.inner >= 0) inner_.Close(file.inner);
  }
  for (auto& [path, overlay] : overlays_) {
    if (overlay.base >= 0) inner_.Close(overlay.base);
  }
  for (int inner : inner_handles_) inner_.Close(inner);
}

bool OverlayHost::Written(const std::string& path, std::string* bytes) {
  const auto found = overlays_.find(path);
  if (found == overlays_.end() || !found->second.exists) return false;
  bytes->assign(static_cast<std::size_t>(found->second.size), '\0');
  ReadPages(inner_, found->second, 0, bytes->data(), bytes->size());
  return true;
}

// The overlay gets a handle of its own in base, apart from the one in an OpenFile, so it can still
// read the disk after that file is closed. When the file cannot be opened the overlay is empty,
// with base -1.
OverlayHost::Overlay OverlayHost::OverDisk(const std::string& path) {
  Overlay overlay;
  FileStatus status;
  if (inner_.Open(path, OpenMode::kRead, &overlay.base, &status) != 0) {
    overlay.base = -1;
    return overlay;
  }
  if (inner_.FileSize(overlay.base, &overlay.base_size) != 0) overlay.base_size = 0;
  overlay.size = overlay.base_size;
  return overlay;
}

OverlayHost::Overlay& OverlayHost::Load(const OpenFile& file) {
  const auto found = overlays_.find(file.path);
  if (found != overlays_.end()) return found->second;
  return overlays_[file.path] = OverDisk(file.path);
}

// Goes by base_size, how far the disk still shows through, and not by size, the file's length;
// ReadAt therefore clips the range to size before it calls.
void OverlayHost::ReadPages(FileSystem& inner, const Overlay& overlay, std::uint64_t offset, char* out, std::size_t size) {
  while (size > 0) {
    const std::uint64_t number = offset / kPageSize;
    const std::size_t within = static_cast<std::size_t>(offset % kPageSize);
    const std::size_t part = std::min<std::size_t>(size, kPageSize - within);
    const auto page = overlay.pages.find(number);
    if (page != overlay.pages.end()) {
      std::memcpy(out, page->second.data() + within, part);
    } else {
      // Unwritten: the disk's bytes below base_size, zeros beyond.
      std::memset(out, 0, part);
      if (overlay.base >= 0 && offset < overlay.base_size) {
        std::size_t done = 0;
        // The read stops at base_size and the rest stays zero: with base_size 100, a part of 50
        // bytes at offset 90 takes 10 from the disk and leaves 40 zeros.
        inner.ReadAt(overlay.base, offset, out,
                     static_cast<std::size_t>(std::min<std::uint64_t>(part, overlay.base_size - offset)), &done);
      }
    }
    out += part;
    offset += part;
    size -= part;
  }
}

std::string& OverlayHost::Page(FileSystem& inner, Overlay& overlay, std::uint64_t number) {
  const auto found = overlay.pages.find(number);
  if (found != overlay.pages.end()) return found->second;
  // Filled before it enters the map, for ReadPages would otherwise find the empty page there and
  // not ask the disk. With the whole page filled, a write of a few bytes keeps their neighbours.
  std::string page(kPageSize, '\0');
  ReadPages(inner, overlay, number * kPageSize, page.data(), page.size());
  return overlay.pages[number] = std::move(page);
}

// Answers whether the run must take the refusal as final. A name is noted once, even when
// assume_every_refusal_ then sets the refusal aside; one in assumed_writable_ is set aside without
// a note.
bool OverlayHost::RefusalStands(const std::string& name) {
  if (std::find(assumed_writable_.begin(), assumed_writable_.end(), name) != assumed_writable_.end()) return false;
  if (std::find(write_refusals_.begin(), write_refusals_.end(), name) == write_refusals_.end())
    write_refusals_.push_back(name);
  return !assume_every_refusal_;
}

int OverlayHost::MayWrite(const std::string& path, bool on_disk) {
  // Whether the run could write the file is what the kernel says: a file
  // there is opened for reading and writing (and never written), a new one
  // must be allowed in its directory. Its answer is the run's.
  const int error = ProbeWrite(inner_, path, on_disk);
  // A link on the way that was not followed is no right to write.
  const bool may_not_write = (error == EACCES && inner_.RefusedLink().empty()) || error == EPERM || error == EROFS;
  // Success and errors other than a refusal of rights go back unchanged; only a refusal can be
  // assumed away.
  if (!may_not_write) return error;
  // For a new file the refusal is the directory's, marked by a slash at the end: "bbs/NEW" is
  // noted as "bbs/", so it cannot be taken for a file's name.
  const bool stands = RefusalStands(on_disk ? path : DirectoryOfPath(path) + "/");
  return stands ? error : 0;
}

int OverlayHost::Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) {
  OpenFile file{path, -1};
  const auto found = overlays_.find(path);
  // A name is in one of three states: no entry (the disk's alone), an entry that exists (in
  // memory, perhaps over the disk), or an entry that does not (removed by the run).
  const bool in_memory = found != overlays_.end() && found->second.exists;
  const bool removed = found != overlays_.end() && !found->second.exists;
  FileStatus status;
  // A removed name is not looked up, since the file is still on the disk and would seem to be
  // there.
  const bool on_disk = !removed && inner_.LinkStatus(path, &status) == 0;
  if (on_disk && status.is_symbolic_link && !in_memory) return ELOOP;
  if (mode == OpenMode::kCreateNew && (in_memory || on_disk)) return EEXIST;
  if (removed && !Host::Creates(mode)) return ENOENT;
  if (Writes(mode) && !in_memory) {
    if (const int error = MayWrite(path, on_disk); error != 0) return error;
  }
  if (Host::Creates(mode) && !in_memory) {
    // Made, or to be emptied by the caller, in memory: the file on the disk
    // is only read.
    if (found != overlays_.end() && found->second.base >= 0) inner_.Close(found->second.base);
    // A name the run removed has on_disk false, so it starts with no base and the old file's bytes
    // do not come back. An overlay already in memory is kept, bytes and all, for the caller to
    // empty.
    overlays_[path] = on_disk && mode != OpenMode::kCreateNew ? OverDisk(path) : Overlay{};
  }
  if (overlays_.find(path) == overlays_.end()) {
    // Opened for reading even when the mode writes: the first write through the handle goes to an
    // overlay that Load makes.
    const int error = inner_.Open(path, OpenMode::kRead, &file.inner, opened);
    if (error != 0) return error;
  } else {
    // A file of the disk is what it is there; one made in memory is a
    // regular file the run may write.
    *opened = on_disk && !in_memory ? status : MadeInMemory();
  }
  // The read-only attribute: the run's own refusal, taken away as the
  // kernel's is.
  if (Writes(mode) && opened->is_regular_file && !opened->has_write_permission && !in_memory) {
    const bool stands = RefusalStands(path);
    if (!stands) opened->has_write_permission = true;
  }
  *handle = next_handle_++;
  open_[*handle] = file;
  return 0;
}

int OverlayHost::OpenLink(const std::string& path, int* handle) {
  const auto found = overlays_.find(path);
  // A name the run made or removed in memory is no link of the disk's: a
  // file made is looked at as the regular file it is.
  if (found != overlays_.end()) {
    if (!found->second.exists) return ENOENT;
    *handle = next_handle_++;
    open_[*handle] = OpenFile{path, -1};
    return 0;
  }
  const int error = inner_.OpenLink(path, handle);
  // Noted so that Close passes this handle on to the inner host instead of answering EBADF.
  if (error == 0) inner_handles_.insert(*handle);
  return error;
}

int OverlayHost::Status(const std::string& path, FileStatus* status) {
  const auto found = overlays_.find(path);
  if (found != overlays_.end() && !found->second.exists) return ENOENT;
  // The disk is asked first, so a file changed in memory keeps the owner and kind it has there.
  const int error = inner_.Status(path, status);
  if (error == 0 || found == overlays_.end()) return error;
  // Made by the run, in memory.
  *status = MadeInMemory();
  return 0;
}

int OverlayHost::LinkStatus(const std::string& path, FileStatus* status) {
  const auto found = overlays_.find(path);
  if (found != overlays_.end()) {
    if (!found->second.exists) return ENOENT;
    if (inner_.LinkStatus(path, status) != 0) *status = MadeInMemory();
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
  if (IsInners(handle)) return inner_.StatusOfHandle(handle, status);
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  if (found->second.inner >= 0) return inner_.StatusOfHandle(found->second.inner, status);
  *status = MadeInMemory();
  return 0;
}

int OverlayHost::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  const int error = inner_.ListDirectory(path, names);
  if (error != 0) return error;
  for (const auto& [file, overlay] : overlays_) {
    const std::string name = NameIn(path, file);
    if (name.empty()) continue;
    auto at = std::find(names->begin(), names->end(), name);
    // A file that was only changed is listed already and must not appear twice.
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
  // Looked up by path at each read, so a handle opened before another one wrote sees those bytes
  // too. Until there is an entry, the handle's own inner file is read.
  const auto overlay = overlays_.find(found->second.path);
  if (overlay == overlays_.end()) return inner_.ReadAt(found->second.inner, offset, buffer, size, done);
  if (offset == kInSequence || offset >= overlay->second.size) return 0;
  *done = static_cast<std::size_t>(std::min<std::uint64_t>(size, overlay->second.size - offset));
  ReadPages(inner_, overlay->second, offset, static_cast<char*>(buffer), *done);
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
  Overlay& overlay = Load(found->second);
  // A write in sequence goes to the end of the file.
  std::uint64_t at = offset == kInSequence ? overlay.size : offset;
  if (found->second.path == keep_no_bytes_) {
    overlay.size = std::max(overlay.size, at + size);
    // Only the length is kept for this path. The disk must no longer show from the write on: 50
    // bytes at offset 80 of a 100-byte file make size 130 and base_size 80.
    overlay.base_size = std::min(overlay.base_size, at);
    return 0;
  }
  const char* from = static_cast<const char*>(buffer);
  for (std::size_t left = size; left > 0;) {
    const std::size_t within = static_cast<std::size_t>(at % kPageSize);
    // A write is cut at page borders: 10 bytes that start 4 before a border put 4 in one page and
    // 6 in the next.
    const std::size_t part = std::min<std::size_t>(left, kPageSize - within);
    std::memcpy(Page(inner_, overlay, at / kPageSize).data() + within, from, part);
    from += part;
    at += part;
    left -= part;
  }
  // A write inside the file leaves its length alone: at 16 bytes, 4 written at 0 keep 16, and 4
  // written at 16 make 20.
  overlay.size = std::max(overlay.size, at);
  return 0;
}

int OverlayHost::FileSize(int handle, std::uint64_t* size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  const auto overlay = overlays_.find(found->second.path);
  if (overlay == overlays_.end()) return inner_.FileSize(found->second.inner, size);
  *size = overlay->second.size;
  return 0;
}

int OverlayHost::Truncate(int handle, std::uint64_t size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return EBADF;
  Overlay& overlay = Load(found->second);
  // What is cut off is gone: a later extension reads zeros there.
  if (size % kPageSize != 0) {
    std::string& last = Page(inner_, overlay, size / kPageSize);
    std::fill(last.begin() + static_cast<std::ptrdiff_t>(size % kPageSize), last.end(), '\0');
  }
  // Rounds up, so a partly kept page stays: a cut at two and a half pages drops pages from 3 on, a
  // cut at exactly two drops them from 2 on.
  overlay.pages.erase(overlay.pages.lower_bound((size + kPageSize - 1) / kPageSize), overlay.pages.end());
  // Only ever lowered: 100 bytes cut to 40 and then extended to 80 have base_size 40, so the
  // disk's old bytes from 40 on stay hidden.
  overlay.base_size = std::min(overlay.base_size, size);
  overlay.size = size;
  return 0;
}

int OverlayHost::Close(int handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) {
    // A lock's or a held directory's handle is the inner host's own.
    if (inner_handles_.erase(handle) == 1) return inner_.Close(handle);
    return EBADF;
  }
  // The overlay stays when its handle closes, and the next open of the path finds the changes.
  if (found->second.inner >= 0) inner_.Close(found->second.inner);
  open_.erase(found);
  return 0;
}

int OverlayHost::Remove(const std::string& path) {
  FileStatus status;
  if (Status(path, &status) != 0) return ENOENT;
  Overlay& overlay = overlays_[path];
  if (overlay.base >= 0) inner_.Close(overlay.base);
  overlay = Overlay{};
  // The entry stays as a mark that hides the file still on the disk.
  overlay.exists = false;
  return 0;
}

int OverlayHost::Rename(const std::string& from, const std::string& to) {
  FileStatus status;
  if (Status(from, &status) != 0) return ENOENT;
  const auto found = overlays_.find(from);
  // The pages move to the new name; they are never two copies.
  Overlay moved = found != overlays_.end() ? std::move(found->second) : OverDisk(from);
  // Moving copies the number in base, so the old entry is reset; otherwise two entries would own
  // one handle and both would close it.
  if (found != overlays_.end()) found->second = Overlay{};
  Overlay& target = overlays_[to];
  if (target.base >= 0) inner_.Close(target.base);
  target = std::move(moved);
  Overlay& source = overlays_[from];
  source.base = -1;
  // Without this mark the old name would show the disk's file again.
  source.exists = false;
  // A handle open on the file goes on reaching it under its new name.
  for (auto& [handle, open] : open_) {
    if (open.path == from) open.path = to;
  }
  return 0;
}

// The lock is a real one of the inner host, but shared whatever the caller asks, so it keeps out
// only those who want the directory alone.
int OverlayHost::LockDirectory(const std::string& path, bool, int* handle, long* holder) {
  const int error = inner_.LockDirectory(path, true, handle, holder);
  if (error == 0) inner_handles_.insert(*handle);
  return error;
}

// Always a test, whatever the caller asks: 0 means that no other holds a lock there, none is
// taken, and *handle is left as it was.
int OverlayHost::LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool, int*,
                           long* holder) {
  int unused = -1;
  return inner_.LockRange(path, offset, length, true, &unused, holder);
}

int OverlayHost::HoldDirectory(const std::string& path, int* handle) {
  const int error = inner_.HoldDirectory(path, handle);
  if (error == 0) inner_handles_.insert(*handle);
  return error;
}

}  // namespace zelpor
