// The floor: the job done as a plain C programmer would do it, sharing no
// code with Zelpor but the layout constants of the base builder. It opens the
// same files, reads each listed header once and, for a message chosen for
// rewriting, its last record and the record before it once each; it finds
// the configured text with memmem, builds the new records by hand and writes
// each undo entry to a new undo log, keeping the new records in memory. Then
// it makes the syncs a journal needs: the undo log, its rename, the
// directory; then writes the changed records, the 400-byte counter record for
// every counted message and the log (in 128-byte pieces, as a DOS text file
// does), syncs MSGTXT.BBS and TRAFFIC.BBS, and appends the undo log's mark
// and syncs it. No panel, no checks beyond the calls' answers, no DOS name
// lookup.
//
//   zelpor_floor DIR    (the base in DIR/bbs, the log at DIR/ZELPOR.LOG)
//
// Prints the number of system calls its message loop made, all it made, and
// its syncs, to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_base.h"

namespace {

namespace layout = zelpor::sample::layout;

constexpr std::size_t kRecord = layout::kTextRecordSize;
constexpr std::size_t kUndoRecord = 1040;
constexpr int kMaxText = 255;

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

long syncs = 0;

// CRC-32 (zip's), eight bytes a step.
std::uint32_t crc_table[8][256];
void MakeCrcTable() {
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[0][n] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (int n = 0; n < 256; ++n) crc_table[k][n] = (crc_table[k - 1][n] >> 8) ^ crc_table[0][crc_table[k - 1][n] & 0xFF];
}
std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    w ^= crc;
    crc = crc_table[7][w & 0xFF] ^ crc_table[6][(w >> 8) & 0xFF] ^ crc_table[5][(w >> 16) & 0xFF] ^
          crc_table[4][w >> 24] ^ crc_table[3][p[4]] ^ crc_table[2][p[5]] ^ crc_table[1][p[6]] ^ crc_table[0][p[7]];
  }
  while (n--) crc = crc_table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// An entry's or a mark's checksum, at bytes 12 to 15: the entry's number,
// then the record with those bytes zero.
void Seal(std::uint8_t* record, std::uint32_t n) {
  std::uint8_t number[8] = {7, 0, 0, 0};
  std::memcpy(number + 4, &n, 4);
  std::memset(record + 12, 0, 4);
  const std::uint32_t crc = Crc(Crc(0, number, 8), record, kUndoRecord);
  std::memcpy(record + 12, &crc, 4);
}

void Sync(int fd) {
  ++calls;
  ++syncs;
  if (::fdatasync(fd) != 0) std::exit(160);
}

void SyncDirectory(const std::string& path) {
  const int fd = Open(path, O_RDONLY | O_DIRECTORY);
  ++calls;
  ++syncs;
  if (::fsync(fd) != 0) std::exit(160);
  ++calls;
  ::close(fd);
}

unsigned U16(const std::uint8_t* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

// The log, written in the 128-byte pieces of a DOS text file.
struct Log {
  int fd;
  char buffer[128];
  std::size_t used = 0;
  void Put(const char* text, std::size_t size) {
    while (size > 0) {
      const std::size_t take = size < sizeof buffer - used ? size : sizeof buffer - used;
      std::memcpy(buffer + used, text, take);
      used += take;
      text += take;
      size -= take;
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

// A record: its length byte, then the text.
struct Record {
  std::uint8_t bytes[kRecord];
  int length() const { return bytes[0]; }
  const std::uint8_t* text() const { return bytes + 1; }
};

// Where needle begins in the text, or -1.
int Search(const std::uint8_t* text, int length, const char* needle, int needle_length) {
  const void* at = ::memmem(text, static_cast<std::size_t>(length), needle, static_cast<std::size_t>(needle_length));
  return at == nullptr ? -1 : static_cast<int>(static_cast<const std::uint8_t*>(at) - text);
}

// Sets a record's text from up to three pieces; false when they do not fit.
bool Build(Record& record, const std::uint8_t* a, int a_length, const std::uint8_t* b, int b_length,
           const std::uint8_t* c, int c_length) {
  if (a_length + b_length + c_length > kMaxText) return false;
  std::uint8_t text[kMaxText];
  std::memcpy(text, a, static_cast<std::size_t>(a_length));
  std::memcpy(text + a_length, b, static_cast<std::size_t>(b_length));
  std::memcpy(text + a_length + b_length, c, static_cast<std::size_t>(c_length));
  std::memcpy(record.bytes + 1, text, static_cast<std::size_t>(a_length + b_length + c_length));
  record.bytes[0] = static_cast<std::uint8_t>(a_length + b_length + c_length);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const char* find = zelpor::bench::kFind;
  const char* replace = zelpor::bench::kReplace;
  const int f = static_cast<int>(std::strlen(find));
  const int r = static_cast<int>(std::strlen(replace));
  const auto* replace_bytes = reinterpret_cast<const std::uint8_t*>(replace);

  Log log{Open(dir + "/ZELPOR.LOG", O_WRONLY | O_CREAT | O_APPEND), {}, 0};
  // A missing TRAFFIC.BBS is made whole under another name, and named once
  // the undo log is safe.
  const bool new_traffic = ::access((dir + "/bbs/TRAFFIC.BBS").c_str(), F_OK) != 0;
  ++calls;
  const int traffic = Open(dir + (new_traffic ? "/bbs/TRAFFIC.$$$" : "/bbs/TRAFFIC.BBS"), O_RDWR | O_CREAT);
  const int headers = Open(dir + "/bbs/MSGHDR.BBS", O_RDONLY);
  const int texts = Open(dir + "/bbs/MSGTXT.BBS", O_RDWR);
  const int echomail = Open(dir + "/bbs/ECHOMAIL.BBS", O_RDONLY);
  const int config_fd = Open(dir + "/bbs/CONFIG.BBS", O_RDONLY);
  const int undo = Open(dir + "/bbs/ZELPOR.$$$", O_RDWR | O_CREAT | O_TRUNC);
  static std::uint8_t config[layout::kConfigSize];
  ReadAt(config_fd, config, sizeof config, 0);
  std::uint8_t counters[layout::kTrafficSize] = {};
  if (new_traffic) {
    WriteAt(traffic, counters, sizeof counters, 0);
    Sync(traffic);
  } else {
    ReadAt(traffic, counters, sizeof counters, 0);
  }
  static std::uint8_t undo_record[kUndoRecord];
  static std::uint8_t undo_header[kUndoRecord];
  std::memcpy(undo_header, "ZUND", 4);
  MakeCrcTable();
  ++calls;
  const off_t list_size = ::lseek(echomail, 0, SEEK_END);
  static std::uint8_t list[131070];
  ReadAt(echomail, list, static_cast<std::size_t>(list_size), 0);
  log.Put("*Begin > Tue, Dec 22, 2026 @ 03:00:00\r\n", 39);
  const long calls_before_loop = calls;

  // What the plan leaves for each listed message: its records, its log line
  // and whether it is counted.
  struct Planned {
    unsigned last;
    int changed;
    Record new_b;
    Record new_t;
    unsigned board;
    bool counted;
    char line[160];
    int line_length;
  };
  std::vector<Planned> plan;
  plan.reserve(static_cast<std::size_t>(list_size / 2));
  long undo_entries = 0;
  for (off_t entry = 0; entry + 1 < list_size; entry += 2) {
    plan.emplace_back();
    Planned& planned = plan.back();
    planned.changed = 0;
    std::uint8_t header[layout::kHeaderSize];
    ReadAt(headers, header, sizeof header, static_cast<off_t>(U16(list + entry)) * static_cast<off_t>(layout::kHeaderSize));
    const unsigned first = U16(header + layout::kFirstBlock);
    const unsigned count = U16(header + layout::kBlockCount);
    const unsigned board = header[layout::kBoard];
    const std::uint8_t attributes = header[layout::kAttributes];
    const bool rewrite = (attributes & 0x21) == 0x20;
    const char* outcome = (attributes & 0x01) != 0 ? " * Message Was Deleted" : " * Tearline Was Not Found";
    if (rewrite) {
      outcome = " * Processing Failed";
      const unsigned last = first + count - 1;
      Record t;
      Record b;
      if (count >= 1) ReadAt(texts, t.bytes, kRecord, static_cast<off_t>(last * kRecord));
      if (count >= 2) ReadAt(texts, b.bytes, kRecord, static_cast<off_t>((last - 1) * kRecord));
      Record new_t = t;
      Record new_b = b;
      int changed = 0;  // 1: the last record, 2: both
      int p = count >= 1 ? Search(t.text(), t.length(), find, f) : -1;
      if (p >= 0) {
        if (Build(new_t, t.text(), p, replace_bytes, r, t.text() + p + f, t.length() - p - f)) {
          changed = 1;
          outcome = " * Normal Done.";
        }
      } else if (count >= 3 && (p = Search(b.text(), b.length(), find, f)) >= 0) {
        Build(new_b, b.text(), p, nullptr, 0, nullptr, 0);
        if (Build(new_t, replace_bytes, r, b.text() + p + f, b.length() - p - f, t.text(), t.length())) {
          changed = 2;
          outcome = " * Normal-Shifted Done";
        }
      } else if (count >= 2) {
        // The boundary window: the second half of the record before, then the last.
        std::uint8_t window[2 * kMaxText];
        const int from = b.length() > 127 ? 127 : b.length();
        const int tail = b.length() - from;
        std::memcpy(window, b.text() + from, static_cast<std::size_t>(tail));
        std::memcpy(window + tail, t.text(), static_cast<std::size_t>(t.length()));
        const int k = Search(window, tail + t.length(), find, f);
        if (k >= 0 && k < tail) {
          const int in_t = k + f - tail;  // of the text, the part in the last record
          const int origin = Search(t.text(), t.length(), "* Origin", 8);
          const int rest = origin >= 0 ? (origin > 0 ? origin - 1 : 0) : (in_t > 0 ? in_t : 0);
          Build(new_b, b.text(), from + k, nullptr, 0, nullptr, 0);
          if (Build(new_t, replace_bytes, r, t.text() + rest, t.length() - rest, nullptr, 0)) {
            changed = 2;
            outcome = origin >= 0 ? " * Complex Done." : " * Complex-Shifted Done.";
          }
        }
      }
      if (changed > 0) {
        // The undo entry, then the records, the one before the last first.
        std::memset(undo_record, 0, sizeof undo_record);
        undo_record[0] = 'U';
        undo_record[1] = 'E';
        std::memcpy(undo_record + 2, header, 2);
        undo_record[4] = static_cast<std::uint8_t>(board);
        undo_record[5] = static_cast<std::uint8_t>(changed);
        const Record* before[2] = {changed == 2 ? &b : &t, &t};
        const Record* after[2] = {changed == 2 ? &new_b : &new_t, &new_t};
        for (int i = 0; i < changed; ++i) {
          std::memcpy(undo_record + 16 + 512 * i, before[i]->bytes, kRecord);
          std::memcpy(undo_record + 272 + 512 * i, after[i]->bytes, kRecord);
        }
        Seal(undo_record, static_cast<std::uint32_t>(++undo_entries));
        WriteAt(undo, undo_record, sizeof undo_record, static_cast<off_t>(undo_entries * static_cast<long>(kUndoRecord)));
        planned.last = last;
        planned.changed = changed;
        planned.new_b = new_b;
        planned.new_t = new_t;
      }
    }
    const bool named = board >= 1 && board <= 200;
    const std::uint8_t* name = config + layout::BoardName(named ? static_cast<int>(board) : 0);
    const int name_length = named ? (name[0] < 38 ? name[0] : 38) : 0;
    planned.line_length = std::snprintf(planned.line, sizeof planned.line, " %c MSG #%d, Board #%u * %.*s%s\r\n",
                                        outcome[3] == 'N' || outcome[3] == 'C' ? '%' : '!',
                                        static_cast<std::int16_t>(U16(header)), board, name_length,
                                        reinterpret_cast<const char*>(name + 1), outcome);
    planned.board = board;
    planned.counted = rewrite && named;
  }
  // The undo log whole on the disk under its name before any record changes.
  std::memcpy(undo_header + 416, &undo_entries, 4);
  const std::uint32_t header_crc = Crc(0, undo_header, 1036);
  std::memcpy(undo_header + 1036, &header_crc, 4);
  WriteAt(undo, undo_header, sizeof undo_header, 0);
  Sync(undo);
  ++calls;
  if (::rename((dir + "/bbs/ZELPOR.$$$").c_str(), (dir + "/bbs/ZELPOR.UND").c_str()) != 0) std::exit(160);
  SyncDirectory(dir + "/bbs");
  if (new_traffic) {
    ++calls;
    if (::rename((dir + "/bbs/TRAFFIC.$$$").c_str(), (dir + "/bbs/TRAFFIC.BBS").c_str()) != 0) std::exit(160);
  }
  for (const Planned& planned : plan) {
    if (planned.changed == 2) WriteAt(texts, planned.new_b.bytes, kRecord, static_cast<off_t>((planned.last - 1) * kRecord));
    if (planned.changed > 0) WriteAt(texts, planned.new_t.bytes, kRecord, static_cast<off_t>(planned.last * kRecord));
    log.Put(planned.line, static_cast<std::size_t>(planned.line_length));
    if (planned.counted) {
      const unsigned board = planned.board;
      const unsigned counter = U16(counters + 2 * (board - 1)) + 1;
      counters[2 * (board - 1)] = static_cast<std::uint8_t>(counter & 0xFF);
      counters[2 * (board - 1) + 1] = static_cast<std::uint8_t>(counter >> 8 & 0xFF);
      WriteAt(traffic, counters, sizeof counters, 0);
    }
  }
  Sync(texts);
  Sync(traffic);
  if (new_traffic) SyncDirectory(dir + "/bbs");
  std::memset(undo_record, 0, sizeof undo_record);
  undo_record[0] = 'Z';
  undo_record[1] = 'E';
  Seal(undo_record, static_cast<std::uint32_t>(undo_entries + 1));
  WriteAt(undo, undo_record, sizeof undo_record, static_cast<off_t>((undo_entries + 1) * static_cast<long>(kUndoRecord)));
  Sync(undo);
  const long loop_calls = calls - calls_before_loop;
  log.Put("*End   > Tue, Dec 22, 2026 @ 03:00:00 Processed 0 Messages\r\n", 58);
  log.Flush();
  for (int fd : {log.fd, traffic, headers, texts, echomail, config_fd, undo}) {
    ++calls;
    ::close(fd);
  }
  std::fprintf(stderr, "%ld %ld %ld\n", loop_calls, calls, syncs);
  return 0;
}
