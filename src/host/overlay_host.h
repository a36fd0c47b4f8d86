// Files that write nothing: every file opened for writing is opened for
// reading only, and what the run writes into it is kept in memory, page by
// page, where the run's later reads find it; what it did not write is read
// from the disk. Files the run creates or removes exist or vanish in memory
// alone. So the preview holds what the run would change, not whole files. The preview runs the real run over it, so it shows what
// the run would do because it is what the run does.
//
// Whether the run could write a file is what the kernel says for this user
// and this file (a file there is opened for reading and writing and closed
// unwritten; a new one must be allowed in its directory), so the preview
// stops where the run would stop, with the same error.
// The directory lock is always taken shared, so previews never wait on each
// other and never run beside a real run; the lock the board's other programs
// take is never taken.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/forwarding_files.h"

namespace zelpor {

class OverlayHost : public ForwardingFiles {
 public:
  explicit OverlayHost(FileSystem& inner) : ForwardingFiles(inner) {}
  ~OverlayHost() override;

  // The whole of a file as the run would have left it, when it wrote it or
  // made it (a report); false otherwise.
  bool Written(const std::string& path, std::string* bytes);
  // What the run writes to this file (the log, whose lines the preview shows
  // as they come) is never read back: only the file's size is kept, and a
  // read of what was written finds zeros.
  void KeepNoBytesOf(const std::string& path) { keep_no_bytes_ = path; }
  // A file or a directory the run was refused to write, as the kernel or the
  // read-only attribute refused it; directories end in "/".
  const std::vector<std::string>& write_refusals() const { return write_refusals_; }
  // Files and directories (as write_refusals names them) to take as
  // writable: the run then goes on there as if it could write them.
  void AssumeWritable(std::vector<std::string> names) { assumed_writable_ = std::move(names); }
  // Every refusal is noted and taken as writable, as it is met: one run
  // learns all that a run as if it could write would be refused.
  void AssumeEveryRefusalWritable() { assume_every_refusal_ = true; }
  // Standard output and standard error as the run wrote them.
  const std::string& standard_output() const { return standard_output_; }
  const std::string& standard_error() const { return standard_error_; }

  int Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) override;
  int OpenLink(const std::string& path, int* handle) override;
  int Status(const std::string& path, FileStatus* status) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int StatusOfHandle(int handle, FileStatus* status) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override;
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override;
  int FileSize(int handle, std::uint64_t* size) override;
  int Truncate(int handle, std::uint64_t size) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  // Nothing reaches the disk, so there is nothing to sync.
  int Sync(int) override { return 0; }
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string&) override { return 0; }
  int LockDirectory(const std::string& path, bool shared, int* handle, long* holder) override;
  // The base's lock for the board's other programs is only looked at: a
  // preview takes none, as the base's readers take none.
  int LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only, int* handle,
                long* holder) override;
  int HoldDirectory(const std::string& path, int* handle) override;

 private:
  static constexpr std::uint64_t kPageSize = 4096;
  struct Overlay {
    bool exists = true;
    // Bytes below base_size that no write reached are the disk file's, read
    // through base (the inner host's read-only handle).
    int base = -1;
    std::uint64_t base_size = 0;
    std::uint64_t size = 0;
    std::map<std::uint64_t, std::string> pages;  // by page number, kPageSize bytes each
  };
  struct OpenFile {
    std::string path;
    int inner = -1;  // the inner host's read-only handle, or -1 for a file made in memory
  };

  // The file's overlay, made from the file on the disk the first time.
  Overlay& Load(const OpenFile& file);
  // An overlay over the file on the disk, as it is there (none when it is not).
  Overlay OverDisk(const std::string& path);
  static void ReadPages(FileSystem& inner, const Overlay& overlay, std::uint64_t offset, char* out, std::size_t size);
  static std::string& Page(FileSystem& inner, Overlay& overlay, std::uint64_t number);
  // Whether the run could open the file for writing, or make it: 0, or the
  // kernel's refusal (noted unless assumed away).
  int MayWrite(const std::string& path, bool on_disk);
  // A refusal that writing would meet is noted, but for a name the caller
  // assumed writable; it stands unless every refusal is assumed away.
  bool RefusalStands(const std::string& name);

  std::map<std::string, Overlay> overlays_;
  std::string keep_no_bytes_;
  std::map<int, OpenFile> open_;
  // The inner host's own handles it handed out (locks, held directories,
  // links looked at): their status, their target and their close are the
  // inner host's.
  std::set<int> inner_handles_;
  bool IsInners(int handle) const { return inner_handles_.count(handle) != 0; }
  // The overlay's own handles are numbered above any descriptor the inner
  // host hands out.
  static constexpr int kFirstOwnHandle = 1 << 20;
  int next_handle_ = kFirstOwnHandle;
  std::vector<std::string> write_refusals_;
  std::vector<std::string> assumed_writable_;
  bool assume_every_refusal_ = false;
  std::string standard_output_;
  std::string standard_error_;
};

// The preview's console: no terminal, so no panel; the run's own words for
// a person (a stop's reason, standard error) in the locale's characters, as
// the real run shows them.
class NoTerminal : public Console {
 public:
  explicit NoTerminal(bool locale_is_utf8) : locale_is_utf8_(locale_is_utf8) {}
  bool OpenTerminal() override { return false; }
  bool TerminalSize(int*, int*) override { return false; }
  void WriteTerminal(const char*, std::size_t) override {}
  bool StandardOutputIsTerminal() override { return false; }
  bool StandardErrorIsTerminal() override { return false; }
  bool TerminalNeedsRedraw() override { return false; }
  const char* TerminalEnvironment(const char*) override { return nullptr; }
  bool LoadTerminalDescription(const char*) override { return false; }
  std::string TerminalString(const char*, int, int) override { return {}; }
  int TerminalNumber(const char*) override { return -1; }
  bool LocaleIsUtf8() override { return locale_is_utf8_; }
  void SetTerminalRelease(const std::string&) override {}

 private:
  bool locale_is_utf8_;
};

}  // namespace zelpor
