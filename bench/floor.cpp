// The floor: the file operations the job needs for a base, and no other
// logic. Each listed header is read once; a message chosen for rewriting has
// its last record read, and the record before it when there is one; the
// changed records are written; every counted message writes the 400-byte
// counter record; the log text goes out in the 128-byte pieces a DOS text
// file writes. The rewrite itself uses the same rules as Zelpor.
//
//   zelpor_floor DIR    (the base in DIR/bbs, the log at DIR/ZELPOR.LOG)
//
// Prints the number of system calls its message loop made, and all it made,
// to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_base.h"
#include "support/little_endian.h"
#include "tear/tear_rules.h"

namespace {

long calls = 0;

int Open(const std::string& path, int flags) {
  ++calls;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fd;
}

void ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  ++calls;
  if (::pread(fd, buffer, size, offset) != static_cast<ssize_t>(size)) std::exit(100);
}

void WriteAt(int fd, const void* buffer, std::size_t size, off_t offset) {
  ++calls;
  if (::pwrite(fd, buffer, size, offset) != static_cast<ssize_t>(size)) std::exit(101);
}

struct Log {
  explicit Log(int handle) : fd(handle) {}
  int fd;
  char buffer[128] = {};
  std::size_t used = 0;
  void Put(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      buffer[used++] = text[i];
      if (used == sizeof buffer) Flush();
    }
  }
  void Flush() {
    if (used == 0) return;
    ++calls;
    if (::write(fd, buffer, used) != static_cast<ssize_t>(used)) std::exit(101);
    used = 0;
  }
};

namespace layout = zelpor::sample::layout;

unsigned U16(const std::uint8_t* p) { return zelpor::LoadU16(p); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  using zelpor::TextBlock;
  using zelpor::Text;
  const Text find(zelpor::bench::kFind);
  const Text replace(zelpor::bench::kReplace);

  Log log(Open(dir + "/ZELPOR.LOG", O_WRONLY | O_CREAT | O_APPEND));
  const int traffic = Open(dir + "/bbs/TRAFFIC.BBS", O_RDWR | O_CREAT);
  const int headers = Open(dir + "/bbs/MSGHDR.BBS", O_RDONLY);
  const int texts = Open(dir + "/bbs/MSGTXT.BBS", O_RDWR);
  const int echomail = Open(dir + "/bbs/ECHOMAIL.BBS", O_RDONLY);
  const int config_fd = Open(dir + "/bbs/CONFIG.BBS", O_RDONLY);
  static std::uint8_t config[layout::kConfigSize];
  ReadAt(config_fd, config, sizeof config, 0);
  std::uint8_t counters[layout::kTrafficSize] = {};
  WriteAt(traffic, counters, sizeof counters, 0);
  ++calls;
  const off_t list_size = ::lseek(echomail, 0, SEEK_END);
  static std::uint8_t list[131070];
  ReadAt(echomail, list, static_cast<std::size_t>(list_size), 0);
  log.Put("*Begin > Tue, Dec 22, 2026 @ 03:00:00\r\n", 39);
  const long calls_before_loop = calls;

  for (off_t entry = 0; entry + 1 < list_size; entry += 2) {
    std::uint8_t header[layout::kHeaderSize];
    ReadAt(headers, header, sizeof header, static_cast<off_t>(U16(list + entry)) * static_cast<off_t>(layout::kHeaderSize));
    const unsigned first = U16(header + layout::kFirstBlock);
    const unsigned count = U16(header + layout::kBlockCount);
    const unsigned board = header[layout::kBoard];
    const bool rewrite = (header[layout::kAttributes] & 0x21) == 0x20;
    const char* outcome = (header[layout::kAttributes] & 0x01) != 0 ? " * Message Was Deleted" : " * Tearline Was Not Found";
    if (rewrite) {
      outcome = " * Processing Failed";
      const unsigned last = first + count - 1;
      TextBlock t;
      TextBlock b;
      if (count >= 1) ReadAt(texts, t.Storage(), layout::kTextRecordSize, static_cast<off_t>(last * layout::kTextRecordSize));
      if (count >= 2) ReadAt(texts, b.Storage(), layout::kTextRecordSize, static_cast<off_t>((last - 1) * layout::kTextRecordSize));
      TextBlock new_t = t;
      TextBlock new_b = b;
      bool shifted = false;
      int k = 0;
      if (count >= 1 && zelpor::RewriteInLastRecord(t, find, replace, new_t).found) {
        if (new_t.Length() != t.Length() || std::memcmp(new_t.Storage(), t.Storage(), layout::kTextRecordSize) != 0) {
          WriteAt(texts, new_t.Storage(), layout::kTextRecordSize, static_cast<off_t>(last * layout::kTextRecordSize));
          outcome = " * Normal Done.";
        }
      } else if (count >= 3 && zelpor::RewriteFromRecordBefore(b, t, find, replace, new_b, new_t).fits) {
        WriteAt(texts, new_b.Storage(), layout::kTextRecordSize, static_cast<off_t>((last - 1) * layout::kTextRecordSize));
        WriteAt(texts, new_t.Storage(), layout::kTextRecordSize, static_cast<off_t>(last * layout::kTextRecordSize));
        outcome = " * Normal-Shifted Done";
      } else if (count >= 2 && (k = zelpor::FindAcrossBoundary(b, t, find)) > 0 &&
                 zelpor::RewriteAcrossBoundary(b, t, find, replace, k, new_b, new_t, shifted).fits) {
        WriteAt(texts, new_b.Storage(), layout::kTextRecordSize, static_cast<off_t>((last - 1) * layout::kTextRecordSize));
        WriteAt(texts, new_t.Storage(), layout::kTextRecordSize, static_cast<off_t>(last * layout::kTextRecordSize));
        outcome = shifted ? " * Complex-Shifted Done." : " * Complex Done.";
      }
    }
    char line[160];
    const std::uint8_t* name = config + layout::BoardName(board >= 1 && board <= 200 ? static_cast<int>(board) : 0);
    const int name_length = board >= 1 && board <= 200 ? (name[0] < 38 ? name[0] : 38) : 0;
    const int n = std::snprintf(line, sizeof line, " %c MSG #%d, Board #%u * %.*s%s\r\n", outcome[3] == 'N' || outcome[3] == 'C' ? '%' : '!',
                                static_cast<std::int16_t>(U16(header)), board, name_length,
                                reinterpret_cast<const char*>(name + 1), outcome);
    log.Put(line, static_cast<std::size_t>(n));
    if (rewrite && board >= 1 && board <= 200) {
      ++counters[2 * (board - 1)];
      WriteAt(traffic, counters, sizeof counters, 0);
    }
  }
  const long loop_calls = calls - calls_before_loop;
  log.Put("*End   > Tue, Dec 22, 2026 @ 03:00:00 Processed 0 Messages\r\n", 58);
  log.Flush();
  for (int fd : {log.fd, traffic, headers, texts, echomail, config_fd}) {
    ++calls;
    ::close(fd);
  }
  std::fprintf(stderr, "%ld %ld\n", loop_calls, calls);
  return 0;
}
