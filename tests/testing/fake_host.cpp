/*
 * Passes file calls on to the real host and, at a chosen one, answers with a fault or cuts the
 * transfer short. File operations go through Count, which numbers and traces them before the real
 * call; name look-ups have their own counter in LookupFails. Open ties a handle to its name and
 * inode, which later calls use for the trace and for Record, until Close drops them. A change is
 * recorded only after the real call made it, so DiskModel replays what was done.
 */
#include "testing/fake_host.h"

#include <algorithm>
#include <cerrno>

namespace zelpor::testing {

bool FakeHost::Count(const std::string& what) {
  // The hook gets the number this operation is about to have, while operations() still gives the
  // one before: with 4 counted it is called with 5.
  if (before_operation) before_operation(operations_ + 1);
  ++operations_;
  trace_.push_back(what);
  // A break does not fail the operation; the flag is raised here and stays up for BreakPending to
  // report.
  if (break_at_ != 0 && operations_ >= break_at_) break_pending_ = true;
  // With fail_at_ 3 only operation 3 fails, or 3, 4 and on with keep_failing_; 0 means none does.
  return fail_at_ != 0 && (operations_ == fail_at_ || (keep_failing_ && operations_ > fail_at_));
}

// Look-ups stay out of operations_, so one more status call does not shift the number a test gave
// to FailAt.
bool FakeHost::LookupFails() {
  ++lookups_;
  return fail_lookup_at_ != 0 && (lookups_ == fail_lookup_at_ || (keep_failing_lookups_ && lookups_ > fail_lookup_at_));
}

int FakeHost::Status(const std::string& path, FileStatus* status) {
  if (LookupFails()) return lookup_errno_ != 0 ? lookup_errno_ : EIO;
  return real_.Status(path, status);
}

int FakeHost::LinkStatus(const std::string& path, FileStatus* status) {
  if (LookupFails()) return lookup_errno_ != 0 ? lookup_errno_ : EIO;
  const int error = real_.LinkStatus(path, status);
  if (error == 0 && status->is_symbolic_link && IsForeignLink(path)) status->owner = 4242;
  return error;
}

int FakeHost::OpenLink(const std::string& path, int* handle) {
  if (LookupFails()) return lookup_errno_ != 0 ? lookup_errno_ : EIO;
  const int error = real_.OpenLink(path, handle);
  // StatusOfHandle gets only a number, so the path is kept for its foreign link check; Close also
  // knows such a handle by this entry.
  if (error == 0) link_handles_[*handle] = path;
  return error;
}

int FakeHost::ReadLink(int handle, std::string* target) {
  if (LookupFails()) return lookup_errno_ != 0 ? lookup_errno_ : EIO;
  return real_.ReadLink(handle, target);
}

int FakeHost::StatusOfHandle(int handle, FileStatus* status) {
  if (fail_status_of_handles) return EIO;
  if (handle == kStandardOutput) {
    // Standard output is what the test says, not what the test runner's is.
    *status = FileStatus{};
    status->is_pipe_or_socket = standard_output_is_pipe;
    status->is_character_device = !standard_output_is_pipe && StandardOutputIsTerminal();
    status->is_regular_file = !standard_output_is_pipe && !StandardOutputIsTerminal();
    return 0;
  }
  const int error = real_.StatusOfHandle(handle, status);
  const auto link = link_handles_.find(handle);
  if (error == 0 && link != link_handles_.end() && status->is_symbolic_link && IsForeignLink(link->second))
    status->owner = 4242;
  return error;
}

int FakeHost::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (LookupFails()) return lookup_errno_ != 0 ? lookup_errno_ : EIO;
  ++listings;
  return real_.ListDirectory(path, names);
}

std::string FakeHost::NameOf(int handle) const {
  if (handle == kStandardOutput) return "standard output";
  const auto found = names_.find(handle);
  return found == names_.end() ? std::to_string(handle) : found->second;
}

int FakeHost::Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) {
  if (before_open) before_open(path);
  if (Count("open " + path)) return fault_ == Fault::kNoHandle ? EMFILE : FailureErrno();
  FileStatus before;
  // Asked of the real host directly, so it is not counted as a look-up, and after before_open, so
  // a file the hook put there counts as existing.
  const bool existed = real_.LinkStatus(path, &before) == 0;
  const int error = real_.Open(path, mode, handle, opened);
  if (error != 0) return error;
  if (fail_status_of_handles) {
    // The caller gets an error instead of an open file, so the handle is closed here, uncounted.
    real_.Close(*handle);
    return EIO;
  }
  names_[*handle] = path.substr(path.find_last_of('/') + 1);
  inodes_[*handle] = opened->inode;
  if (Creates(mode) && !existed) Record({Change::kCreate, InodeOf(*handle), path});
  return 0;
}

int FakeHost::ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
  if (Count("read " + NameOf(handle))) {
    if (fault_ != Fault::kShortRead) {
      *done = 0;
      return FailureErrno();
    }
    // Asked for 512 bytes, the real host is given 256 and its own result goes back, so the short
    // read shows only in *done.
    return real_.ReadAt(handle, offset, buffer, size / 2, done);
  }
  return real_.ReadAt(handle, offset, buffer, size, done);
}

int FakeHost::OpenScratch(int* handle) {
  if (scratch_error != 0) return scratch_error;
  const int error = real_.OpenScratch(handle);
  if (error == 0) {
    ++scratches_opened;
    scratch_handles_.push_back(*handle);
  }
  return error;
}

int FakeHost::WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size,
                      std::size_t* done) {
  if (std::find(scratch_handles_.begin(), scratch_handles_.end(), handle) != scratch_handles_.end()) {
    // With scratch_writes at 2, two writes pass and the third is refused before Count sees it; a
    // negative value is never counted down.
    if (scratch_writes == 0) {
      *done = 0;
      return ENOSPC;
    }
    if (scratch_writes > 0) --scratch_writes;
  }
  // Standard error holds the reasons and warnings for the sysop; it is not
  // one of the run's file operations.
  if (handle == kStandardError && offset == kInSequence) {
    standard_error.append(static_cast<const char*>(buffer), size);
    *done = size;
    return 0;
  }
  const bool fail = Count("write " + NameOf(handle));
  // In-sequence output is kept in memory and never reaches the real host; a short write keeps half
  // of it and still returns 0.
  if (handle == kStandardOutput && offset == kInSequence) {
    *done = fail ? 0 : size;
    if (fail && fault_ == Fault::kShortWrite) *done = size / 2;
    standard_output.append(static_cast<const char*>(buffer), *done);
    if (fail && fault_ != Fault::kShortWrite) return fault_ == Fault::kDiskFull ? ENOSPC : FailureErrno();
    return 0;
  }
  if (fail && fault_ != Fault::kDiskFull && fault_ != Fault::kShortWrite) {
    *done = 0;
    return FailureErrno();
  }
  writes_.push_back({NameOf(handle), offset});
  // Only kDiskFull and kShortWrite get here with fail set: of 100 bytes the real host is given 50,
  // then ENOSPC or its own result is returned.
  const int error = real_.WriteAt(handle, offset, buffer, fail ? size / 2 : size, done);
  if (offset != kInSequence && *done > 0)
    Record({Change::kWrite, InodeOf(handle), "", "", offset, std::string(static_cast<const char*>(buffer), *done)});
  if (fail) return fault_ == Fault::kDiskFull ? ENOSPC : error;
  return error;
}

int FakeHost::FileSize(int handle, std::uint64_t* size) {
  if (Count("size " + NameOf(handle))) return FailureErrno();
  return real_.FileSize(handle, size);
}

int FakeHost::Truncate(int handle, std::uint64_t size) {
  if (Count("truncate " + NameOf(handle))) return FailureErrno();
  const int error = real_.Truncate(handle, size);
  if (error == 0) Record({Change::kTruncate, InodeOf(handle), "", "", size});
  return error;
}

int FakeHost::Remove(const std::string& path) {
  if (Count("remove " + path)) return FailureErrno();
  const int error = real_.Remove(path);
  if (error == 0) Record({Change::kRemove, 0, path});
  return error;
}

int FakeHost::Sync(int handle) {
  if (Count("sync " + NameOf(handle))) return FailureErrno();
  const int error = real_.Sync(handle);
  // A failed sync leaves no record, so it does not make DiskModel treat the earlier writes to this
  // inode as synced.
  if (error == 0) Record({Change::kSync, InodeOf(handle)});
  return error;
}

int FakeHost::Rename(const std::string& from, const std::string& to) {
  if (Count("rename " + from)) return FailureErrno();
  const int error = real_.Rename(from, to);
  if (error == 0) Record({Change::kRename, 0, from, to});
  return error;
}

int FakeHost::SyncDirectory(const std::string& path) {
  if (Count("sync directory " + path)) return FailureErrno();
  const int error = real_.SyncDirectory(path);
  if (error == 0) Record({Change::kSyncDirectory, 0, path});
  return error;
}

int FakeHost::LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only,
                        int* handle, long* holder) {
  if (Count("lock " + path.substr(path.find_last_of('/') + 1))) return FailureErrno();
  if (lock_range_error != 0) return lock_range_error;
  return real_.LockRange(path, offset, length, test_only, handle, holder);
}

int FakeHost::Close(int handle) {
  // A handle on a link itself belongs to the look-up, not to the run's files.
  if (link_handles_.erase(handle) > 0) return real_.Close(handle);
  // The name is taken before the entries go; they must go because the system may give the same
  // number to the next file opened.
  const bool fail = Count("close " + NameOf(handle));
  names_.erase(handle);
  inodes_.erase(handle);
  // Closed for real even when a fault is due, so that an injected failure leaves no descriptor
  // open.
  const int error = real_.Close(handle);
  return fail ? FailureErrno() : error;
}

}  // namespace zelpor::testing
