/* The floor: the job done as a plain C programmer would do it, in C, with no
 * C++ runtime to load, sharing no code with Zelpor. It opens the same files,
 * reads each listed header once and, for a message chosen for rewriting, its
 * last two records in one read (the last alone for a message of one record);
 * it finds the configured text with memmem, builds the new records by hand
 * and writes each undo entry (a 16-byte head with its CRC-32, then the
 * records as they were: a rollback journal) to a new undo log, keeping the
 * new records in memory. Then it makes the syncs a journal needs,
 * the same ones Zelpor makes: the new undo log, its rename to ZELPOR.UND and
 * the directory (and a new TRAFFIC.BBS made whole under another name); then
 * it writes the changed records, the 400-byte counter record for every
 * counted message and the log (in 128-byte pieces, as a DOS text file does),
 * syncs MSGTXT.BBS, TRAFFIC.BBS and the directory, and appends the undo log's
 * mark and syncs it. No panel, no checks beyond the calls' answers, no DOS
 * name lookup.
 *
 *   zelpor_floor DIR    (the base in DIR/bbs, the log at DIR/ZELPOR.LOG)
 *
 * Prints the number of system calls its message loop made, all it made, and
 * its syncs, to standard error. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The files' layout, as the QuickBBS format has it. */
enum {
  kHeaderSize = 187, /* MSGHDR.BBS */
  kFirstBlock = 8,
  kBlockCount = 10,
  kAttributes = 24,
  kBoardOffset = 26,
  kRecord = 256, /* MSGTXT.BBS */
  kConfigSize = 9711,
  kBoardNames = 1872,
  kBoardNameSlot = 39,
  kTrafficSize = 400,
  kUndoRecord = 1040,
  kMaxText = 255,
};

static const char kFind[] = "--- QuickBBS 2.76";
static const char kReplace[] = "--- QuickBBS 2.76 * Zelpor 1.07/t";

static long calls = 0;
static long syncs = 0;

static int Open(const char* dir, const char* name, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  ++calls;
  const int fd = open(path, flags, 0666);
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  return fd;
}

static void ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  ++calls;
  if (pread(fd, buffer, size, offset) != (ssize_t)size) exit(100);
}

static void WriteAt(int fd, const void* buffer, size_t size, off_t offset) {
  ++calls;
  if (pwrite(fd, buffer, size, offset) != (ssize_t)size) exit(101);
}

static void Sync(int fd) {
  ++calls;
  ++syncs;
  if (fdatasync(fd) != 0) exit(160);
}

static void SyncDirectory(const char* dir) {
  const int fd = Open(dir, "bbs", O_RDONLY | O_DIRECTORY);
  ++calls;
  ++syncs;
  if (fsync(fd) != 0) exit(160);
  ++calls;
  close(fd);
}

static void Rename(const char* dir, const char* from, const char* to) {
  char a[4096];
  char b[4096];
  snprintf(a, sizeof a, "%s/%s", dir, from);
  snprintf(b, sizeof b, "%s/%s", dir, to);
  ++calls;
  if (rename(a, b) != 0) exit(160);
}

static unsigned U16(const uint8_t* p) { return p[0] | (unsigned)p[1] << 8; }
static void Put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

/* CRC-32 (zip's), eight bytes a step. */
static uint32_t crc_table[8][256];
static void MakeCrcTable(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[0][n] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (int n = 0; n < 256; ++n) crc_table[k][n] = (crc_table[k - 1][n] >> 8) ^ crc_table[0][crc_table[k - 1][n] & 0xFF];
}
static uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const uint32_t w = crc ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    crc = crc_table[7][w & 0xFF] ^ crc_table[6][(w >> 8) & 0xFF] ^ crc_table[5][(w >> 16) & 0xFF] ^
          crc_table[4][w >> 24] ^ crc_table[3][p[4]] ^ crc_table[2][p[5]] ^ crc_table[1][p[6]] ^ crc_table[0][p[7]];
  }
  while (n--) crc = crc_table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

/* An entry's or a mark's checksum, at bytes 12 to 15: the run's number and
 * the entry's, then the record with those bytes zero. */
static void Seal(uint8_t* record, uint32_t n) {
  uint8_t numbers[8];
  Put32(numbers, 7);
  Put32(numbers + 4, n);
  memset(record + 12, 0, 4);
  Put32(record + 12, Crc(Crc(0, numbers, 8), record, kUndoRecord));
}

/* The log, written in the 128-byte pieces of a DOS text file. */
struct Log {
  int fd;
  char buffer[128];
  size_t used;
};
static void LogFlush(struct Log* log) {
  if (log->used == 0) return;
  ++calls;
  if (write(log->fd, log->buffer, log->used) != (ssize_t)log->used) exit(101);
  log->used = 0;
}
static void LogPut(struct Log* log, const char* text, size_t size) {
  while (size > 0) {
    const size_t room = sizeof log->buffer - log->used;
    const size_t take = size < room ? size : room;
    memcpy(log->buffer + log->used, text, take);
    log->used += take;
    text += take;
    size -= take;
    if (log->used == sizeof log->buffer) LogFlush(log);
  }
}

/* A record: its length byte, then the text. */
struct Record {
  uint8_t bytes[kRecord];
};

/* Where needle begins in the text, or -1. */
static int Search(const uint8_t* text, int length, const char* needle, int needle_length) {
  const void* at = memmem(text, (size_t)length, needle, (size_t)needle_length);
  return at == NULL ? -1 : (int)((const uint8_t*)at - text);
}

/* Sets a record's text from up to three pieces; 0 when they do not fit. */
static int Build(struct Record* record, const uint8_t* a, int a_length, const uint8_t* b, int b_length,
                 const uint8_t* c, int c_length) {
  if (a_length + b_length + c_length > kMaxText) return 0;
  uint8_t text[kMaxText];
  memcpy(text, a, (size_t)a_length);
  if (b_length > 0) memcpy(text + a_length, b, (size_t)b_length);
  if (c_length > 0) memcpy(text + a_length + b_length, c, (size_t)c_length);
  memcpy(record->bytes + 1, text, (size_t)(a_length + b_length + c_length));
  record->bytes[0] = (uint8_t)(a_length + b_length + c_length);
  return 1;
}

/* What the plan leaves for each listed message: its records, its log line
 * and whether it is counted. */
struct Planned {
  unsigned last;
  int changed;
  struct Record new_b;
  struct Record new_t;
  unsigned board;
  int counted;
  int line_length;
  char line[160];
};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* dir = argv[1];
  const int f = (int)strlen(kFind);
  const int r = (int)strlen(kReplace);
  const uint8_t* replace_bytes = (const uint8_t*)kReplace;
  MakeCrcTable();

  struct Log log = {Open(dir, "ZELPOR.LOG", O_WRONLY | O_CREAT | O_APPEND), {0}, 0};
  /* A missing TRAFFIC.BBS is made whole under another name, and named once
   * the undo log is safe. */
  char traffic_path[4096];
  snprintf(traffic_path, sizeof traffic_path, "%s/bbs/TRAFFIC.BBS", dir);
  ++calls;
  const int new_traffic = access(traffic_path, F_OK) != 0;
  const int traffic = Open(dir, new_traffic ? "bbs/TRAFFIC.$$$" : "bbs/TRAFFIC.BBS", O_RDWR | O_CREAT);
  const int headers = Open(dir, "bbs/MSGHDR.BBS", O_RDONLY);
  const int texts = Open(dir, "bbs/MSGTXT.BBS", O_RDWR);
  const int echomail = Open(dir, "bbs/ECHOMAIL.BBS", O_RDONLY);
  const int config_fd = Open(dir, "bbs/CONFIG.BBS", O_RDONLY);
  const int undo = Open(dir, "bbs/ZELPOR.$$$", O_RDWR | O_CREAT | O_TRUNC);
  static uint8_t config[kConfigSize];
  ReadAt(config_fd, config, sizeof config, 0);
  uint8_t counters[kTrafficSize] = {0};
  if (new_traffic) {
    WriteAt(traffic, counters, sizeof counters, 0);
    Sync(traffic);
  } else {
    ReadAt(traffic, counters, sizeof counters, 0);
  }
  static uint8_t undo_record[kUndoRecord];
  static uint8_t undo_header[kUndoRecord];
  memcpy(undo_header, "ZUND", 4);
  ++calls;
  const off_t list_size = lseek(echomail, 0, SEEK_END);
  static uint8_t list[131070];
  ReadAt(echomail, list, (size_t)list_size, 0);
  LogPut(&log, "*Begin > Tue, Dec 22, 2026 @ 03:00:00\r\n", 39);
  const long calls_before_loop = calls;

  struct Planned* plan = malloc(sizeof(struct Planned) * (size_t)(list_size / 2 + 1));
  if (plan == NULL) return 1;
  long planned_count = 0;
  uint32_t undo_entries = 0;
  off_t undo_at = kUndoRecord;
  for (off_t entry = 0; entry + 1 < list_size; entry += 2) {
    struct Planned* planned = &plan[planned_count++];
    planned->changed = 0;
    uint8_t header[kHeaderSize];
    ReadAt(headers, header, sizeof header, (off_t)U16(list + entry) * kHeaderSize);
    const unsigned first = U16(header + kFirstBlock);
    const unsigned count = U16(header + kBlockCount);
    const unsigned board = header[kBoardOffset];
    const uint8_t attributes = header[kAttributes];
    const int rewrite = (attributes & 0x21) == 0x20;
    const char* outcome = (attributes & 0x01) != 0 ? " * Message Was Deleted" : " * Tearline Was Not Found";
    if (rewrite) {
      outcome = " * Processing Failed";
      const unsigned last = first + count - 1;
      struct Record t = {{0}};
      struct Record b = {{0}};
      if (count >= 2) {
        uint8_t pair[2 * kRecord];
        ReadAt(texts, pair, sizeof pair, (off_t)(last - 1) * kRecord);
        memcpy(b.bytes, pair, kRecord);
        memcpy(t.bytes, pair + kRecord, kRecord);
      } else if (count == 1) {
        ReadAt(texts, t.bytes, kRecord, (off_t)last * kRecord);
      }
      struct Record new_t = t;
      struct Record new_b = b;
      int changed = 0; /* 1: the last record, 2: both */
      int p = count >= 1 ? Search(t.bytes + 1, t.bytes[0], kFind, f) : -1;
      if (p >= 0) {
        if (Build(&new_t, t.bytes + 1, p, replace_bytes, r, t.bytes + 1 + p + f, t.bytes[0] - p - f)) {
          changed = 1;
          outcome = " * Normal Done.";
        }
      } else if (count >= 3 && (p = Search(b.bytes + 1, b.bytes[0], kFind, f)) >= 0) {
        Build(&new_b, b.bytes + 1, p, NULL, 0, NULL, 0);
        if (Build(&new_t, replace_bytes, r, b.bytes + 1 + p + f, b.bytes[0] - p - f, t.bytes + 1, t.bytes[0])) {
          changed = 2;
          outcome = " * Normal-Shifted Done";
        }
      } else if (count >= 2) {
        /* The boundary window: the second half of the record before, then the last. */
        uint8_t window[2 * kMaxText];
        const int from = b.bytes[0] > 127 ? 127 : b.bytes[0];
        const int tail = b.bytes[0] - from;
        memcpy(window, b.bytes + 1 + from, (size_t)tail);
        memcpy(window + tail, t.bytes + 1, t.bytes[0]);
        const int k = Search(window, tail + t.bytes[0], kFind, f);
        if (k >= 0 && k < tail) {
          const int in_t = k + f - tail; /* of the text, the part in the last record */
          const int origin = Search(t.bytes + 1, t.bytes[0], "* Origin", 8);
          const int rest = origin >= 0 ? (origin > 0 ? origin - 1 : 0) : (in_t > 0 ? in_t : 0);
          Build(&new_b, b.bytes + 1, from + k, NULL, 0, NULL, 0);
          if (Build(&new_t, replace_bytes, r, t.bytes + 1 + rest, t.bytes[0] - rest, NULL, 0)) {
            changed = 2;
            outcome = origin >= 0 ? " * Complex Done." : " * Complex-Shifted Done.";
          }
        }
      }
      if (changed > 0) {
        /* The undo entry: a 16-byte head with its CRC-32, then the records as
         * they were, the one before the last first (a rollback journal). */
        const size_t entry_size = 16 + (size_t)kRecord * (size_t)changed;
        memset(undo_record, 0, entry_size);
        undo_record[0] = 'U';
        undo_record[1] = 'E';
        memcpy(undo_record + 2, header, 2);
        undo_record[4] = (uint8_t)board;
        undo_record[5] = (uint8_t)changed;
        const struct Record* before[2] = {changed == 2 ? &b : &t, &t};
        for (int i = 0; i < changed; ++i) memcpy(undo_record + 16 + kRecord * i, before[i]->bytes, kRecord);
        ++undo_entries;
        Put32(undo_record + 12, Crc(0, undo_record, entry_size));
        WriteAt(undo, undo_record, entry_size, undo_at);
        undo_at += (off_t)entry_size;
        planned->last = last;
        planned->changed = changed;
        planned->new_b = new_b;
        planned->new_t = new_t;
      }
    }
    const int named = board >= 1 && board <= 200;
    const uint8_t* name = config + kBoardNames + kBoardNameSlot * (named ? (int)board : 0);
    const int name_length = named ? (name[0] < 38 ? name[0] : 38) : 0;
    planned->line_length = snprintf(planned->line, sizeof planned->line, " %c MSG #%d, Board #%u * %.*s%s\r\n",
                                    outcome[3] == 'N' || outcome[3] == 'C' ? '%' : '!', (int16_t)U16(header),
                                    board, name_length, (const char*)(name + 1), outcome);
    planned->board = board;
    planned->counted = rewrite && named;
  }
  /* The undo log whole on the disk under its name before any record changes. */
  Put32(undo_header + 416, undo_entries);
  Put32(undo_header + 1036, Crc(0, undo_header, 1036));
  WriteAt(undo, undo_header, sizeof undo_header, 0);
  Sync(undo);
  Rename(dir, "bbs/ZELPOR.$$$", "bbs/ZELPOR.UND");
  SyncDirectory(dir);
  if (new_traffic) Rename(dir, "bbs/TRAFFIC.$$$", "bbs/TRAFFIC.BBS");
  for (long i = 0; i < planned_count; ++i) {
    const struct Planned* planned = &plan[i];
    if (planned->changed == 2) WriteAt(texts, planned->new_b.bytes, kRecord, (off_t)(planned->last - 1) * kRecord);
    if (planned->changed > 0) WriteAt(texts, planned->new_t.bytes, kRecord, (off_t)planned->last * kRecord);
    LogPut(&log, planned->line, (size_t)planned->line_length);
    if (planned->counted) {
      const unsigned board = planned->board;
      const unsigned counter = U16(counters + 2 * (board - 1)) + 1;
      counters[2 * (board - 1)] = (uint8_t)(counter & 0xFF);
      counters[2 * (board - 1) + 1] = (uint8_t)(counter >> 8 & 0xFF);
      WriteAt(traffic, counters, sizeof counters, 0);
    }
  }
  Sync(texts);
  Sync(traffic);
  if (new_traffic) SyncDirectory(dir);
  memset(undo_record, 0, sizeof undo_record);
  undo_record[0] = 'Z';
  undo_record[1] = 'E';
  Seal(undo_record, undo_entries + 1);
  WriteAt(undo, undo_record, sizeof undo_record, undo_at);
  Sync(undo);
  const long loop_calls = calls - calls_before_loop;
  LogPut(&log, "*End   > Tue, Dec 22, 2026 @ 03:00:00 Processed 0 Messages\r\n", 58);
  LogFlush(&log);
  const int fds[] = {log.fd, traffic, headers, texts, echomail, config_fd, undo};
  for (size_t i = 0; i < sizeof fds / sizeof fds[0]; ++i) {
    ++calls;
    close(fds[i]);
  }
  free(plan);
  fprintf(stderr, "%ld %ld %ld\n", loop_calls, calls, syncs);
  return 0;
}
