/*
 * Reads and writes a file by records at a position kept here, not in the host, so that seeking
 * makes no host call. Operations other than WriteUnchecked follow one pattern: RequireOpen, the
 * host call, Failed on an error, then CheckIo, which stops the run at the caller's place. CheckIo
 * also raises a waiting console break, so even an operation that succeeded may not return.
 */
#include "dos/record_file.h"

#include <string>

namespace zelpor {

RecordFile::~RecordFile() {
  // Reached with an open handle when a stop unwinds past Close; the result of this close is
  // dropped.
  if (handle_ >= 0) dos_.host().Close(handle_);
}

namespace {

const char* OpenWords(Host::OpenMode mode) {
  switch (mode) {
    case Host::OpenMode::kRead: return "open for reading";
    case Host::OpenMode::kReadWrite: return "open for writing";
    default: return "create";
  }
}

}  // namespace

// The first failure wins: Fail ignores this one if an error is already pending.
void RecordFile::Failed(int number, const char* operation, const char* why) {
  dos_.Fail(number, operation, name_.View().ToString(), path_, why);
}

bool RecordFile::RequireOpen() {
  // With an error pending the operation is skipped, so nothing more reaches the host until that
  // error is taken.
  if (dos_.HasPendingError()) return false;
  if (handle_ < 0) {
    Failed(dos_error::kFileNotOpen, "use");
    return false;
  }
  return true;
}

void RecordFile::OpenWith(Host::OpenMode mode, int record_size, CodeLocation where, bool own_links_only) {
  // Opening again closes the earlier file first, without looking at the result.
  if (handle_ >= 0) {
    dos_.host().Close(handle_);
    handle_ = -1;
  }
  if (name_.Empty()) {
    Failed(dos_error::kFileNotAssigned, "open");
  } else {
    // Cleared so that a name that fails to resolve is not reported with the path of an earlier
    // open.
    path_.clear();
    const char* why = nullptr;
    int error = dos_.Resolve(name_, &path_);
    // Records are read from a file: a device would give records without end.
    if (error == 0)
      error = dos_.OpenPath(path_, mode, &handle_, &why, nullptr, own_links_only, DosNames::Devices::kNone);
    // Creating over a name that exists is thus reported as access denied, error 5.
    if (error == dos_error::kFileExists) error = dos_error::kAccessDenied;
    if (error != 0) {
      // A failed open leaves the file closed, so that neither RequireOpen nor the destructor takes
      // a stale handle for an open one.
      handle_ = -1;
      Failed(error, OpenWords(mode), why);
    }
  }
  record_size_ = record_size;
  position_ = 0;
  dos_.CheckIo(where);
}

void RecordFile::Open(int record_size, CodeLocation where) {
  OpenWith(Host::OpenMode::kReadWrite, record_size, where);
}

void RecordFile::OpenRead(int record_size, CodeLocation where) {
  OpenWith(Host::OpenMode::kRead, record_size, where);
}

void RecordFile::OpenReadOwnLinks(int record_size, CodeLocation where) {
  OpenWith(Host::OpenMode::kRead, record_size, where, true);
}

void RecordFile::CreateNew(int record_size, CodeLocation where) {
  OpenWith(Host::OpenMode::kCreateNew, record_size, where);
}

void RecordFile::CreateNewOverLeftover(int record_size, CodeLocation where) {
  // The old file must go first, as creating refuses a name that exists.
  dos_.RemoveFile(name_.View(), where);
  CreateNew(record_size, where);
}

void RecordFile::Seek(std::uint32_t record, CodeLocation where) {
  // Records count from 0. Both factors are widened first: record 20,000,000 of 256 bytes starts at
  // 5,120,000,000, more than 32 bits hold. A position past the end shows only when it is read.
  if (RequireOpen()) position_ = static_cast<std::uint64_t>(record) * static_cast<std::uint64_t>(record_size_);
  dos_.CheckIo(where);
}

void RecordFile::SeekByte(std::uint64_t offset, CodeLocation where) {
  if (RequireOpen()) position_ = offset;
  dos_.CheckIo(where);
}

void RecordFile::Transfer(void* buffer, std::uint32_t bytes, CodeLocation where) {
  if (RequireOpen()) {
    std::size_t done = 0;
    const int error = dos_.host().ReadAt(handle_, position_, buffer, bytes, &done);
    if (error != 0) {
      Failed(dos_error::FromErrno(error, dos_error::Direction::kRead), "read");
    } else if (done < bytes) {
      // A short read is an error, not an end of file: in a file of 10 bytes with records of 4, the
      // third read gets 2 bytes and fails, and the position stays at 8.
      Failed(dos_error::kDiskReadError, "read");
    } else {
      position_ += bytes;
    }
  }
  dos_.CheckIo(where);
}

void RecordFile::Read(void* record, CodeLocation where) {
  Transfer(record, static_cast<std::uint32_t>(record_size_), where);
}

void RecordFile::ReadBytes(void* buffer, std::uint32_t bytes, CodeLocation where) {
  Transfer(buffer, bytes, where);
}

// Makes no check, so the caller can act on a failure before the run stops. The number returned
// stays pending, and the next check stops on it unless it is taken.
int RecordFile::WriteUnchecked(const void* record) { return WriteSome(record, static_cast<std::size_t>(record_size_)); }

void RecordFile::WriteBytes(const void* bytes, std::uint32_t size, CodeLocation where) {
  WriteSome(bytes, size);
  dos_.CheckIo(where);
}

int RecordFile::WriteSome(const void* record, std::size_t size) {
  if (RequireOpen()) {
    std::size_t done = 0;
    const int error = dos_.host().WriteAt(handle_, position_, record, size, &done);
    // Unlike a read, a write that fails part of the way moves the position by the bytes that were
    // written.
    position_ += done;
    if (error != 0) {
      Failed(dos_error::FromErrno(error, dos_error::Direction::kWrite), "write");
    } else if (done < size) {
      Failed(dos_error::kDiskWriteError, "write");
    }
  }
  // 0 means all was written; an error pending from before is returned too, and then nothing was
  // written.
  return dos_.PendingError();
}

void RecordFile::Write(const void* record, CodeLocation where) {
  WriteUnchecked(record);
  dos_.CheckIo(where);
}

void RecordFile::Truncate(std::uint64_t size, CodeLocation where) {
  if (RequireOpen()) {
    // The position is not moved, so after a cut it may lie past the new end.
    const int error = dos_.host().Truncate(handle_, size);
    if (error != 0) Failed(dos_error::FromErrno(error, dos_error::Direction::kWrite), "truncate");
  }
  dos_.CheckIo(where);
}

std::uint64_t RecordFile::Size(CodeLocation where) {
  std::uint64_t size = 0;
  if (RequireOpen()) {
    const int error = dos_.host().FileSize(handle_, &size);
    if (error != 0) Failed(dos_error::FromErrno(error, dos_error::Direction::kOther), "get the size of");
  }
  // On a failure this does not return, so the caller never takes the initial 0 for a size.
  dos_.CheckIo(where);
  return size;
}

void RecordFile::Sync(CodeLocation where) {
  if (RequireOpen()) {
    const int error = dos_.host().Sync(handle_);
    if (error != 0) Failed(dos_error::FromErrno(error, dos_error::Direction::kWrite), "sync");
  }
  dos_.CheckIo(where);
}

void RecordFile::Close(CodeLocation where) {
  if (RequireOpen()) {
    const int error = dos_.host().Close(handle_);
    // Given up before the error is looked at, so that the destructor does not close the same
    // handle again when the check below throws.
    handle_ = -1;
    if (error != 0) Failed(dos_error::FromErrno(error, dos_error::Direction::kOther), "close");
  }
  dos_.CheckIo(where);
}

}  // namespace zelpor
