// A file of fixed-size records, numbered from 0: record n begins at byte
// n * size. Every operation but naming checks itself, so a failure stops the
// run at the caller's place. Writes go to the host at once, one call each.
#pragma once

#include <cstdint>
#include <string>
#include "dos/code_location.h"

#include "dos/dos_files.h"

namespace zelpor {

class RecordFile {
 public:
  explicit RecordFile(DosFiles& dos) : dos_(dos) {}
  // Releases the handle and writes nothing: at a stop, the operating system
  // closes what the run left open.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Name(Text name) { name_ = name; }
  const FileName& name() const { return name_; }

  // Opens an existing file for reading and writing at position 0.
  void Open(int record_size, CodeLocation where = CodeLocation::Here());
  // Opens an existing file for reading only.
  void OpenRead(int record_size, CodeLocation where = CodeLocation::Here());
  // The same, for a file whose bytes the run writes into the base: a
  // symbolic link to it is followed only when root or this user owns it.
  void OpenReadOwnLinks(int record_size, CodeLocation where = CodeLocation::Here());
  // Creates a file that must not be there yet (a name only this run uses).
  void CreateNew(int record_size, CodeLocation where = CodeLocation::Here());
  // The same, for a name a run writes a whole file under before it takes its
  // real one: what a stopped run left there goes first.
  void CreateNewOverLeftover(int record_size, CodeLocation where = CodeLocation::Here());
  // Sets the position to record * size; a position past the end is no error.
  void Seek(std::uint32_t record, CodeLocation where = CodeLocation::Here());
  // Sets the position to a byte offset, for a file whose parts are not all
  // of the record size.
  void SeekByte(std::uint64_t offset, CodeLocation where = CodeLocation::Here());
  // Reads one record at the position; fewer bytes than the size fail with 100.
  void Read(void* record, CodeLocation where = CodeLocation::Here());
  void Write(const void* record, CodeLocation where = CodeLocation::Here());
  // Writes one record and leaves the check to the caller: answers the error
  // number, which stays pending, or 0.
  int WriteUnchecked(const void* record);
  // Writes bytes at the position in one operation.
  void WriteBytes(const void* bytes, std::uint32_t size, CodeLocation where = CodeLocation::Here());
  // Reads bytes from the position in one operation; fewer fail with 100.
  void ReadBytes(void* buffer, std::uint32_t bytes, CodeLocation where = CodeLocation::Here());
  std::uint64_t Size(CodeLocation where = CodeLocation::Here());
  // Cuts the file to size bytes.
  void Truncate(std::uint64_t size, CodeLocation where = CodeLocation::Here());
  // Returns once what was written is on the disk.
  void Sync(CodeLocation where = CodeLocation::Here());
  void Close(CodeLocation where = CodeLocation::Here());

  bool IsOpen() const { return handle_ >= 0; }
  DosFiles& dos() { return dos_; }

 private:
  void OpenWith(Host::OpenMode mode, int record_size, CodeLocation where, bool own_links_only = false);
  void Failed(int number, const char* operation, const char* why = nullptr);
  bool RequireOpen();
  void Transfer(void* buffer, std::uint32_t bytes, CodeLocation where);
  int WriteSome(const void* bytes, std::size_t size);

  DosFiles& dos_;
  FileName name_;
  std::string path_;  // what the name resolved to
  int handle_ = -1;
  int record_size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace zelpor
