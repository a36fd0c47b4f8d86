// Measures Zelpor against the floor, the file operations the job needs and
// nothing else, on the generated benchmark bases.
//
//   zelpor_bench [--size small|2000|20000|large|all] [--rounds N] [--terminal no|yes|both] [--floor static]
//   zelpor_bench --instructions [--size small|2000] [--terminal no|yes|both] [--floor static]
//
// Instructions: each program once under callgrind (valgrind), the run, the
// floor and the preview, on the base restored before each.
//
// Wall time: the real zelpor binary and zelpor_floor run as child processes,
// alternately, on a base restored before every run; the median and the spread
// of the rounds are printed with the ratio. With --terminal yes the child runs
// with a pseudo-terminal of 80x25 as its controlling terminal and standard
// output, as an xterm in a UTF-8 locale, whose output is drained and counted. System calls and heap allocations are counted in
// process, through the host seam.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_base.h"
#include "host/host.h"
#include "run/program.h"
#include "testing/child_process.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// The replaced global allocation functions count every allocation. GCC takes
// the free() of a pointer from this operator new for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zelpor::Host;

// The real host, counting every call, and the allocations made between the
// first header read and the close of MSGTXT.BBS: the message loop.
class CountingHost : public zelpor::PosixHost {
 public:
  CountingHost(const std::string& dir, bool terminal) : PosixHost(dir), terminal_(terminal) {}

  long calls = 0;
  long loop_calls = 0;
  // In the message loop, by kind: header reads, text reads, text writes,
  // counter writes, log writes, and the rest.
  long loop_kinds[6] = {};
  long loop_allocations = 0;
  long terminal_bytes = 0;

  int Open(const std::string& path, OpenMode mode, int* handle, zelpor::FileStatus* opened) override {
    Count();
    const int error = PosixHost::Open(path, mode, handle, opened);
    if (error == 0 && path.size() >= 10 && path.compare(path.size() - 10, 10, "MSGHDR.BBS") == 0) headers_ = *handle;
    if (error == 0 && path.size() >= 10 && path.compare(path.size() - 10, 10, "MSGTXT.BBS") == 0) texts_ = *handle;
    return error;
  }
  int Status(const std::string& path, zelpor::FileStatus* status) override { return Count(), PosixHost::Status(path, status); }
  int Remove(const std::string& path) override { return Count(), PosixHost::Remove(path); }
  long syncs = 0;
  int OpenLink(const std::string& path, int* handle) override { return Count(), PosixHost::OpenLink(path, handle); }
  int ReadLink(int handle, std::string* target) override { return Count(), PosixHost::ReadLink(handle, target); }
  int Sync(int handle) override { return Count(), ++syncs, PosixHost::Sync(handle); }
  int SyncDirectory(const std::string& path) override { return Count(), ++syncs, PosixHost::SyncDirectory(path); }
  int Rename(const std::string& from, const std::string& to) override { return Count(), PosixHost::Rename(from, to); }
  int LinkStatus(const std::string& path, zelpor::FileStatus* status) override {
    return Count(), PosixHost::LinkStatus(path, status);
  }
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return Count(), PosixHost::ListDirectory(path, names);
  }
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    if (handle == headers_ && !in_loop_ && loop_start_allocations_ < 0) {
      in_loop_ = true;
      loop_start_allocations_ = allocations;
      loop_start_calls_ = calls;
    }
    Kind(handle == headers_ ? 0 : handle == texts_ ? 1 : 5);
    Count();
    return PosixHost::ReadAt(handle, offset, buffer, size, done);
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    Kind(handle == texts_ ? 2 : size == 400 ? 3 : 4);
    Count();
    return PosixHost::WriteAt(handle, offset, buffer, size, done);
  }
  int FileSize(int handle, std::uint64_t* size) override { return Count(), PosixHost::FileSize(handle, size); }
  int Truncate(int handle, std::uint64_t size) override { return Count(), PosixHost::Truncate(handle, size); }
  int Close(int handle) override {
    if (handle == texts_ && in_loop_) {
      in_loop_ = false;
      loop_allocations = allocations - loop_start_allocations_;
      loop_calls = calls - loop_start_calls_;
    }
    Count();
    return PosixHost::Close(handle);
  }
  bool OpenTerminal() override { return terminal_; }
  bool TerminalSize(int* columns, int* rows) override {
    *columns = 80;
    *rows = 25;
    return terminal_;
  }
  void WriteTerminal(const char*, std::size_t size) override {
    Count();
    terminal_bytes += static_cast<long>(size);
  }
  // The panel is drawn as on an xterm in a UTF-8 locale, wherever the
  // benchmark's own output goes.
  const char* TerminalEnvironment(const char* name) override {
    return std::string_view(name) == "TERM" ? "xterm-256color" : nullptr;
  }
  bool LocaleIsUtf8() override { return true; }
  int StatusOfHandle(int handle, zelpor::FileStatus* status) override {
    Count();
    if (handle != kStandardOutput) return PosixHost::StatusOfHandle(handle, status);
    *status = zelpor::FileStatus{};
    status->is_regular_file = true;
    return 0;
  }

 private:
  void Count() { ++calls; }
  void Kind(int kind) {
    if (in_loop_) ++loop_kinds[kind];
  }
  bool terminal_;
  int headers_ = -1;
  int texts_ = -1;
  bool in_loop_ = false;
  long loop_start_allocations_ = -1;
  long loop_start_calls_ = 0;
};

std::string ProgramDirectory() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

// The floor the runs are measured against: zelpor_floor, or with --floor
// static the same program linked as a static PIE.
std::string floor_program = "zelpor_floor";

struct ChildRun {
  double seconds = 0;
  long terminal_bytes = 0;
  std::string standard_error;
};

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& dir,
                  bool terminal) {
  int master = -1;
  int slave = -1;
  if (terminal) {
    struct winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(3);
  }
  ChildRun run;
  std::thread drain;
  zelpor::testing::ChildOptions options;
  options.arguments = arguments;
  options.terminal = slave;
  options.output_on_terminal = true;
  if (terminal) options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL="};
  options.started = [&](pid_t) {
    if (!terminal) return;
    ::close(slave);
    drain = std::thread([&] {
      char buffer[65536];
      for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) run.terminal_bytes += got;
    });
  };
  const auto start = std::chrono::steady_clock::now();
  const zelpor::testing::ChildRun child = zelpor::testing::RunChild(program, dir, options);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (drain.joinable()) drain.join();
  if (terminal) ::close(master);
  run.standard_error = child.standard_error;
  if (child.exit_status != 0) {
    std::fprintf(stderr, "%s exited with %d: %s\n", program.c_str(), child.exit_status, run.standard_error.c_str());
    std::exit(4);
  }
  return run;
}

struct Pristine {
  std::string texts;
};

void Restore(const std::string& dir, const Pristine& pristine) {
  zelpor::sample::WriteFile(dir + "/bbs/MSGTXT.BBS", pristine.texts);
  std::filesystem::remove(dir + "/bbs/TRAFFIC.BBS");
  std::filesystem::remove(dir + "/bbs/ZELPOR.UND");
  std::filesystem::remove(dir + "/ZELPOR.LOG");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The peak resident memory of a program, measured from a launcher that this
// program starts afresh: a child forked from the benchmark itself would count
// the benchmark's own pages from before its exec.
long PeakResidentKiB(const std::string& program, const std::string& dir, const std::string& option = "") {
  std::vector<std::string> words = {"--launch", program, dir};
  if (!option.empty()) words.push_back(option);
  const ChildRun run = RunChild(ProgramDirectory() + "/zelpor_bench", words, dir, false);
  return std::atol(run.standard_error.c_str());
}

int Launch(const std::string& program, const std::string& dir, const char* option) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (program.find("floor") != std::string::npos) {
      ::execl(program.c_str(), program.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  ::wait4(child, &status, 0, &usage);
  std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The preview and --undo beside a normal run, one line per base.
std::vector<std::string> beside_lines;
// The undo log a run leaves beside the floor's, one line per base.
std::vector<std::string> undo_lines;

std::uintmax_t UndoLogBytes(const std::string& dir) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(dir + "/bbs/ZELPOR.UND", error);
  return error ? 0 : size;
}

// The number of entries an undo log's header names.
std::uint32_t UndoLogEntries(const std::string& dir) {
  std::ifstream file(dir + "/bbs/ZELPOR.UND", std::ios::binary);
  unsigned char count[4] = {0, 0, 0, 0};
  file.seekg(416);
  file.read(reinterpret_cast<char*>(count), 4);
  if (!file) return 0;
  return std::uint32_t{count[0]} | std::uint32_t{count[1]} << 8 | std::uint32_t{count[2]} << 16 |
         std::uint32_t{count[3]} << 24;
}

// A benchmark base written into a directory of its own, with the texts it
// is restored from before each run. Only the pristine text stays in memory
// while children are forked.
struct WrittenBase {
  std::string dir;
  Pristine pristine;
  int listed = 0;
};

WrittenBase WriteBase(const std::function<zelpor::bench::BenchBase()>& make) {
  WrittenBase written;
  written.dir = (std::filesystem::temp_directory_path() / ("zelpor-bench-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(written.dir);
  const zelpor::bench::BenchBase bench = make();
  zelpor::bench::WriteBenchBase(bench, written.dir);
  written.pristine.texts = bench.base.Texts();
  written.listed = bench.listed;
  return written;
}

// Instructions, counted by callgrind: they do not move with the machine's
// load, as times do. Each program once, on the base restored before it.
std::vector<std::string> instruction_lines;

long CallgrindCount(const std::string& program, std::vector<std::string> arguments, const std::string& dir,
                    bool terminal) {
  arguments.insert(arguments.begin(), {"--tool=callgrind", "--callgrind-out-file=/dev/null", program});
  const ChildRun run = RunChild("/usr/bin/valgrind", arguments, dir, terminal);
  const std::size_t at = run.standard_error.find("Collected : ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "callgrind counted nothing for %s: %s\n", program.c_str(), run.standard_error.c_str());
    std::exit(4);
  }
  return std::atol(run.standard_error.c_str() + at + 12);
}

void CountInstructions(const char* name, const std::function<zelpor::bench::BenchBase()>& make, bool terminal) {
  const WrittenBase written = WriteBase(make);
  const std::string& dir = written.dir;
  const Pristine& pristine = written.pristine;
  const int listed = written.listed;
  const std::string programs = ProgramDirectory();
  Restore(dir, pristine);
  const long zelpor = CallgrindCount(programs + "/zelpor", {}, dir, terminal);
  Restore(dir, pristine);
  const long floor = CallgrindCount(programs + "/" + floor_program, {dir}, dir, terminal);
  Restore(dir, pristine);
  const long preview = CallgrindCount(programs + "/zelpor", {"--dry-run"}, dir, terminal);
  char line[256];
  std::snprintf(line, sizeof line, "| %s | %d | %s | %ld | %ld | %.2f | %ld (%.2f) |\n", name, listed,
                terminal ? "pty 80x25" : "none", zelpor, floor, static_cast<double>(zelpor) / static_cast<double>(floor),
                preview, static_cast<double>(preview) / static_cast<double>(zelpor));
  instruction_lines.push_back(line);
  std::filesystem::remove_all(dir);
}

void Measure(const char* name, const std::function<zelpor::bench::BenchBase()>& make, int rounds, bool terminal) {
  const WrittenBase written = WriteBase(make);
  const std::string& dir = written.dir;
  const Pristine& pristine = written.pristine;
  const int listed = written.listed;
  const std::string programs = ProgramDirectory();

  // In process, through the seam: calls and allocations.
  Restore(dir, pristine);
  CountingHost host(dir, terminal);
  if (zelpor::RunZelpor(host, {}) != 0) std::exit(5);
  const std::uintmax_t undo_bytes = UndoLogBytes(dir);
  const std::uint32_t undo_entries = UndoLogEntries(dir);
  Restore(dir, pristine);
  const ChildRun floor_counted = RunChild(programs + "/" + floor_program, {dir}, dir, false);
  const std::uintmax_t floor_undo_bytes = UndoLogBytes(dir);
  if (!terminal) {
    char line[256];
    std::snprintf(line, sizeof line, "| %s | %d | %u | %ju / %ju | %.1f |\n", name, listed, undo_entries, undo_bytes,
                  floor_undo_bytes,
                  undo_entries == 0 ? 0.0
                                    : (static_cast<double>(undo_bytes) - static_cast<double>(floor_undo_bytes)) /
                                          undo_entries);
    undo_lines.push_back(line);
  }
  long floor_calls = 0;  // the loop's
  long floor_all = 0;
  long floor_syncs = 0;
  std::sscanf(floor_counted.standard_error.c_str(), "%ld %ld %ld", &floor_calls, &floor_all, &floor_syncs);

  Restore(dir, pristine);
  const long rss = PeakResidentKiB(programs + "/zelpor", dir);
  Restore(dir, pristine);
  const long floor_rss = PeakResidentKiB(programs + "/" + floor_program, dir);
  std::vector<double> zelpor_times;
  std::vector<double> floor_times;
  std::vector<double> preview_times;
  std::vector<double> undo_times;
  long terminal_bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool zelpor_turn = (turn == 0) == (round % 2 == 0);
      Restore(dir, pristine);
      if (zelpor_turn) {
        const ChildRun run = RunChild(programs + "/zelpor", {}, dir, terminal);
        zelpor_times.push_back(run.seconds);
        terminal_bytes = run.terminal_bytes;
      } else {
        floor_times.push_back(RunChild(programs + "/" + floor_program, {dir}, dir, terminal).seconds);
      }
    }
    if (terminal) continue;
    // The preview of the night's run, and --undo after it.
    Restore(dir, pristine);
    preview_times.push_back(RunChild(programs + "/zelpor", {"--dry-run"}, dir, false).seconds);
    RunChild(programs + "/zelpor", {}, dir, false);
    undo_times.push_back(RunChild(programs + "/zelpor", {"--undo"}, dir, false).seconds);
  }
  if (!terminal) {
    Restore(dir, pristine);
    const long preview_rss = PeakResidentKiB(programs + "/zelpor", dir, "--dry-run");
    RunChild(programs + "/zelpor", {}, dir, false);
    const long undo_rss = PeakResidentKiB(programs + "/zelpor", dir, "--undo");
    const double run_ms = Median(zelpor_times) * 1000;
    char line[256];
    std::snprintf(line, sizeof line, "| %s | %d | %.2f | %.2f (%.2f) | %.2f (%.2f) | %ld / %ld / %ld |\n", name, listed,
                  run_ms, Median(preview_times) * 1000, Median(preview_times) * 1000 / run_ms,
                  Median(undo_times) * 1000, Median(undo_times) * 1000 / run_ms, rss, preview_rss, undo_rss);
    beside_lines.push_back(line);
  }
  std::filesystem::remove_all(dir);

  const double zm = Median(zelpor_times) * 1000;
  const double fm = Median(floor_times) * 1000;
  const auto [zmin, zmax] = std::minmax_element(zelpor_times.begin(), zelpor_times.end());
  const auto [fmin, fmax] = std::minmax_element(floor_times.begin(), floor_times.end());
  // Each round's run against the floor's beside it: a drift of the disk's
  // speed over the rounds weighs on both sides of a pair alike.
  std::vector<double> pair_ratios;
  for (std::size_t r = 0; r < zelpor_times.size() && r < floor_times.size(); ++r)
    pair_ratios.push_back(zelpor_times[r] / floor_times[r]);
  std::printf("| %s | %d | %s | %.2f (%.2f-%.2f) | %.2f (%.2f-%.2f) | %.2f | %.2f | %.2f | %.2f / %.2f | %ld / %ld | %ld / %ld | %ld | %ld |\n",
              name, listed, terminal ? "pty 80x25" : "none", zm, *zmin * 1000, *zmax * 1000, fm, *fmin * 1000,
              *fmax * 1000, zm / fm, Median(pair_ratios), zm * 1000 / listed, static_cast<double>(host.loop_calls) / listed,
              static_cast<double>(floor_calls) / listed, host.syncs, floor_syncs, rss, floor_rss,
              terminal ? terminal_bytes : 0, host.loop_allocations);
  std::fprintf(stderr,
               "  %s%s: per message in the loop, zelpor: %.3f header reads, %.3f text reads, %.3f text writes, "
               "%.3f counter writes, %.3f log writes, %.3f other\n",
               name, terminal ? " (terminal)" : "", host.loop_kinds[0] / double(listed), host.loop_kinds[1] / double(listed),
               host.loop_kinds[2] / double(listed), host.loop_kinds[3] / double(listed), host.loop_kinds[4] / double(listed),
               (host.loop_calls - host.loop_kinds[0] - host.loop_kinds[1] - host.loop_kinds[2] - host.loop_kinds[3] -
                host.loop_kinds[4]) / double(listed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--launch") return Launch(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  // Writes a base for a run by hand, such as one under callgrind.
  if (argc == 4 && std::string(argv[1]) == "--write") {
    const std::string which = argv[2];
    zelpor::bench::WriteBenchBase(which == "large"   ? zelpor::bench::LargeBase()
                                  : which == "small" ? zelpor::bench::SmallBase()
                                                     : zelpor::bench::ScaledBase(std::atoi(which.c_str())),
                                  argv[3]);
    return 0;
  }
  std::string size = "all";
  std::string terminal = "both";
  int rounds = 9;
  bool instructions = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--instructions") {
      instructions = true;
      --i;
      continue;
    }
    if (i + 1 == argc) break;
    if (option == "--size") size = argv[i + 1];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--terminal") terminal = argv[i + 1];
    if (option == "--floor") floor_program = std::string(argv[i + 1]) == "static" ? "zelpor_floor_static" : "zelpor_floor";
  }
  if (instructions) {
    if (::access("/usr/bin/valgrind", X_OK) != 0) {
      std::fprintf(stderr, "zelpor_bench: --instructions needs valgrind (scripts/ensure-packages.sh valgrind)\n");
      return 2;
    }
    const auto wanted = [&](const char* name) { return size == "all" || size == name; };
    std::vector<std::pair<const char*, std::function<zelpor::bench::BenchBase()>>> counted;
    if (wanted("small")) counted.emplace_back("small", zelpor::bench::SmallBase);
    if (wanted("2000")) counted.emplace_back("2000", [] { return zelpor::bench::ScaledBase(2000); });
    for (const auto& [name, make] : counted) {
      if (terminal != "yes") CountInstructions(name, make, false);
      if (terminal != "no") CountInstructions(name, make, true);
    }
    std::printf("| base | entries | terminal | zelpor instructions | floor instructions | ratio | --dry-run instructions "
                "(times the run) |\n|---|---|---|---|---|---|---|\n");
    for (const std::string& line : instruction_lines) std::printf("%s", line.c_str());
    return 0;
  }
  std::printf("| base | entries | terminal | zelpor ms, median (spread) | floor ms, median (spread) | ratio | "
              "ratio, median of pairs | us per message | system calls per message, zelpor / floor | syncs per run, zelpor / floor | "
              "peak RSS KiB, zelpor / floor | terminal bytes | allocations in the message loop |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<std::pair<const char*, std::function<zelpor::bench::BenchBase()>>> bases;
  const auto wanted = [&](const char* name) { return size == "all" || size == name; };
  if (wanted("small")) bases.emplace_back("small", zelpor::bench::SmallBase);
  if (wanted("2000")) bases.emplace_back("2000", [] { return zelpor::bench::ScaledBase(2000); });
  if (wanted("20000")) bases.emplace_back("20000", [] { return zelpor::bench::ScaledBase(20000); });
  if (wanted("large")) bases.emplace_back("large", zelpor::bench::LargeBase);
  for (const auto& [name, make] : bases) {
    if (terminal != "yes") Measure(name, make, rounds, false);
    if (terminal != "no") Measure(name, make, rounds, true);
  }
  if (!beside_lines.empty()) {
    std::printf("\n| base | entries | run ms | --dry-run ms (times the run) | --undo ms (times the run) | "
                "peak RSS KiB, run / --dry-run / --undo |\n|---|---|---|---|---|---|\n");
    for (const std::string& line : beside_lines) std::printf("%s", line.c_str());
  }
  if (!undo_lines.empty()) {
    std::printf("\n| base | entries | undo entries | undo log bytes, zelpor / floor | bytes an entry beyond the floor's |\n"
                "|---|---|---|---|---|\n");
    for (const std::string& line : undo_lines) std::printf("%s", line.c_str());
  }
  return 0;
}
