// The base shared with the board's other programs: their lock at byte 407 of
// MSGINFO.BBS honoured and taken, through the kernel and through Samba; a
// preview nobody reads keeps no run waiting; a tosser appending under the
// lock while runs go on; the undo log going with a copy of the base.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "dos/dos_error.h"
#include "journal/undo_log.h"
#include "run/program.h"
#include "testing/board_programs.h"
#include "testing/child_process.h"
#include "testing/fake_host.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Releases the lock a little after the run starts, from another thread.
class ReleaseSoon {
 public:
  explicit ReleaseSoon(std::function<void()> release) : release_(std::move(release)) {}
  ~ReleaseSoon() {
    if (thread_.joinable()) thread_.join();
  }
  void Start() {
    thread_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      release_();
    });
  }

 private:
  std::function<void()> release_;
  std::thread thread_;
};

// The sample base after one run of its own, for what a run must leave.
struct LoneRun {
  std::string texts;
  std::string traffic;
};
LoneRun SampleAlone() {
  Scenario alone;
  SampleBase(alone);
  EXPECT_EQ(alone.Run().exit_status, 0);
  return {alone.Texts(), alone.Traffic()};
}

TEST(SharedBaseTest, AnotherProgramsLockStopsTheRunOrIsWaitedFor) {
  const LoneRun alone = SampleAlone();
  for (const LockKind kind : {LockKind::kOpenFile, LockKind::kClassic}) {
    SCOPED_TRACE(Describe(kind));
    Scenario s;
    SampleBase(s);
    const auto before = s.dir.Contents();
    HeldLock lock(s.dir.PathOf("bbs/MSGINFO.BBS"), kind);
    ASSERT_TRUE(lock.held());
    const std::string me = "(process " + std::to_string(lock.holder());

    // Without --wait: stopped before anything is read or written, the log too.
    const BinaryRun stopped = s.Run();
    EXPECT_EQ(stopped.exit_status, 33);
    EXPECT_EQ(stopped.standard_output.rfind("Runtime error 033 ", 0), 0u) << stopped.standard_output;
    EXPECT_TRUE(Contains(stopped.standard_error, "is locked by another program " + me)) << stopped.standard_error;
    EXPECT_TRUE(s.dir.Contents() == before);

    // The preview says so, and what the run would do.
    const BinaryRun preview = s.Run({"--dry-run"});
    EXPECT_EQ(preview.exit_status, 33);
    EXPECT_TRUE(Contains(preview.standard_output, "another program holds the board's lock on it now " + me))
        << preview.standard_output;
    EXPECT_TRUE(Contains(preview.standard_output, "The run would stop here with 33: ")) << preview.standard_output;
    EXPECT_TRUE(s.dir.Contents() == before);

    // With --wait: it waits, says so once, and runs when the lock is let go.
    ReleaseSoon release([&] { lock.Release(); });
    const BinaryRun waited = RunZelporBinary(s.dir.path(), {"--wait=30"}, [&](pid_t) { release.Start(); });
    EXPECT_EQ(waited.exit_status, 0) << waited.standard_error;
    EXPECT_TRUE(Contains(waited.standard_error, "is locked by another program " + me)) << waited.standard_error;
    EXPECT_TRUE(Contains(waited.standard_error, "waiting up to 30 seconds")) << waited.standard_error;
    EXPECT_TRUE(s.Texts() == alone.texts);
    EXPECT_TRUE(s.Traffic() == alone.traffic);
  }
}

// A run in this process, with a look from another process at every
// operation after the first write of the base: byte 407 is locked until the
// run lets go of the base.
struct Watched {
  int status = -1;
  int looks = 0;
  int unlocked = 0;
  int wider = 0;  // a look that found byte 406 or 408 locked too
};
Watched RunWatchingTheLock(const TempDir& dir, const std::vector<std::string>& arguments) {
  FakeHost host(dir.path());
  Watched watched;
  bool writing = false;
  host.before_operation = [&](int) {
    if (!host.trace().empty()) {
      const std::string& last = host.trace().back();
      for (const char* file : {"MSGTXT.BBS", "TRAFFIC.BBS", "TRAFFIC.$$$", "ZELPOR.UND", "ZELPOR.$$$"}) {
        if (last.rfind("write ", 0) == 0 && Contains(last, file)) writing = true;
        if (last.rfind("rename ", 0) == 0 && Contains(last, file)) writing = true;
      }
      // The log's last lines come after the base is let go of.
      if (Contains(last, "ZELPOR.LOG") && last.rfind("write ", 0) == 0 && writing) writing = false;
    }
    if (!writing) return;
    ++watched.looks;
    if (!ByteLockedFromOutside(dir.PathOf("bbs/MSGINFO.BBS"))) ++watched.unlocked;
    // One byte: the board's other locks beside it stay free.
    if (ByteLockedFromOutside(dir.PathOf("bbs/MSGINFO.BBS"), 406) ||
        ByteLockedFromOutside(dir.PathOf("bbs/MSGINFO.BBS"), 408))
      ++watched.wider;
  };
  watched.status = RunZelpor(host, arguments);
  return watched;
}

TEST(SharedBaseTest, TheBoardsLockIsHeldAtEveryWriteOfTheBase) {
  TempDir dir;
  sample::SampleBase().WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", sample::SampleControlFile());
  // A run, then its undo, then a run whose complete mark is lost (so that
  // the next run repairs it first).
  for (const auto& [what, arguments] : std::vector<std::pair<const char*, Lines>>{
           {"a run", {}}, {"--undo", {"--undo"}}, {"a run again", {}}, {"the repair", {}}}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "the repair") {
      std::string log = dir.Read("bbs/ZELPOR.UND");
      log.resize(log.size() - 1040);
      dir.Write("bbs/ZELPOR.UND", log);
    }
    const Watched watched = RunWatchingTheLock(dir, arguments);
    EXPECT_EQ(watched.status, 0);
    EXPECT_GT(watched.looks, 0);
    EXPECT_EQ(watched.unlocked, 0) << "of " << watched.looks;
    EXPECT_EQ(watched.wider, 0) << "of " << watched.looks;
  }
  EXPECT_FALSE(ByteLockedFromOutside(dir.PathOf("bbs/MSGINFO.BBS"))) << "let go at the end";
}

// MSGINFO.BBS a symbolic link, as where a board keeps it on another disk:
// the board's programs lock the file it reaches when they open the name, and
// so does the run, by the rule for every file of the base. A link of another
// user's stops the run, naming it; one to no file is no MSGINFO.BBS.
TEST(SharedBaseTest, ALinkedMsginfoIsLockedThroughItsLink) {
  const LoneRun alone = SampleAlone();
  const auto linked = [](Scenario& s) {
    SampleBase(s);
    s.dir.MakeDirectory("elsewhere");
    EXPECT_EQ(::rename(s.dir.PathOf("bbs/MSGINFO.BBS").c_str(), s.dir.PathOf("elsewhere/MSGINFO.BBS").c_str()), 0);
    EXPECT_EQ(::symlink("../elsewhere/MSGINFO.BBS", s.dir.PathOf("bbs/MSGINFO.BBS").c_str()), 0);
  };
  for (const LockKind kind : {LockKind::kOpenFile, LockKind::kClassic}) {
    SCOPED_TRACE(Describe(kind));
    Scenario s;
    linked(s);
    const auto before = s.dir.Contents();
    HeldLock lock(s.dir.PathOf("elsewhere/MSGINFO.BBS"), kind);
    ASSERT_TRUE(lock.held());
    const BinaryRun stopped = s.Run();
    EXPECT_EQ(stopped.exit_status, 33) << stopped.standard_error;
    EXPECT_TRUE(Contains(stopped.standard_error, "is locked by another program (process " +
                                                     std::to_string(lock.holder())))
        << stopped.standard_error;
    EXPECT_TRUE(s.dir.Contents() == before);
    const BinaryRun preview = s.Run({"-n"});
    EXPECT_TRUE(Contains(preview.standard_output, "another program holds the board's lock on it now"))
        << preview.standard_output;
    lock.Release();
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_TRUE(s.Texts() == alone.texts);
  }
  {
    SCOPED_TRACE("the lock held through the link during every write");
    Scenario s;
    linked(s);
    const Watched watched = RunWatchingTheLock(s.dir, {});
    EXPECT_EQ(watched.status, 0);
    EXPECT_GT(watched.looks, 0);
    EXPECT_EQ(watched.unlocked, 0) << "of " << watched.looks;
  }
  {
    SCOPED_TRACE("a link of another user's");
    Scenario s;
    linked(s);
    ASSERT_EQ(::lchown(s.dir.PathOf("bbs/MSGINFO.BBS").c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
    const auto before = s.dir.Contents();
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 5) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, "MSGINFO.BBS")) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, "a symbolic link owned by neither root nor this user"))
        << run.standard_error;
    EXPECT_TRUE(s.dir.Contents() == before);
    EXPECT_TRUE(Contains(s.Run({"-n"}).standard_output, "the run would stop with 5"));
  }
  {
    SCOPED_TRACE("a link to no file");
    Scenario s;
    linked(s);
    ASSERT_EQ(::unlink(s.dir.PathOf("elsewhere/MSGINFO.BBS").c_str()), 0);
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_FALSE(s.dir.Exists("elsewhere/MSGINFO.BBS"));
    EXPECT_TRUE(s.Texts() == alone.texts);
  }
}

// Whoever may open MSGINFO.BBS may hold the board's lock, a user who may
// only read it too (as DOS SHARE let one): the stop and the waiting line
// name the holder's user, so that the sysop knows whose it is.
TEST(SharedBaseTest, TheLinesOfAnotherProgramsLockNameItsUser) {
  for (const LockKind kind : {LockKind::kOpenFile, LockKind::kClassic}) {
    SCOPED_TRACE(Describe(kind));
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(::chmod(s.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(s.dir.PathOf("bbs").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(s.dir.PathOf("bbs/MSGINFO.BBS").c_str(), 0644), 0);
    HeldLock lock(s.dir.PathOf("bbs/MSGINFO.BBS"), kind, HeldLock::Reader{kUnprivilegedUser});
    ASSERT_TRUE(lock.held());
    const std::string holder = "(process " + std::to_string(lock.holder());
    const BinaryRun stopped = s.Run();
    EXPECT_EQ(stopped.exit_status, 33);
    const std::size_t at = stopped.standard_error.find(holder);
    ASSERT_NE(at, std::string::npos) << stopped.standard_error;
    const std::string named = stopped.standard_error.substr(at, stopped.standard_error.find(')', at) - at + 1);
    EXPECT_NE(named.find(", user nobody)"), std::string::npos) << named;
    const BinaryRun waited = RunZelporBinaryAtMost(10, s.dir.path(), {"--wait=1"});
    EXPECT_EQ(waited.exit_status, 33);
    EXPECT_NE(waited.standard_error.find(named + "; waiting up to 1 second"), std::string::npos)
        << waited.standard_error;
  }
}

TEST(SharedBaseTest, WhereTheBaseCannotBeLockedTheRunGoesOnUnderItsOwnLock) {
  const LoneRun alone = SampleAlone();
  {
    SCOPED_TRACE("no MSGINFO.BBS: nothing made, nothing said");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(::unlink(s.dir.PathOf("bbs/MSGINFO.BBS").c_str()), 0);
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_FALSE(s.dir.Exists("bbs/MSGINFO.BBS"));
    EXPECT_EQ(run.standard_error, "");
    EXPECT_TRUE(s.Texts() == alone.texts);
    EXPECT_TRUE(Contains(s.Run({"-n"}).standard_output, "MSGINFO.BBS   missing: the run keeps out its own runs"));
  }
  {
    SCOPED_TRACE("a file system without byte-range locks: one line");
    TempDir dir;
    sample::SampleBase().WriteTo(dir.PathOf("bbs"));
    dir.Write("ZELPOR.CTL", sample::SampleControlFile());
    FakeHost host(dir.path());
    host.lock_range_error = ENOLCK;
    EXPECT_EQ(RunZelpor(host, {}), 0);
    EXPECT_EQ(host.standard_error,
              "zelpor: MSGINFO.BBS (bbs/MSGINFO.BBS) cannot be locked, its file system has no byte-range locks (No "
              "locks available): the board's other programs are not kept out while the run works\n");
    EXPECT_TRUE(dir.Read("bbs/MSGTXT.BBS") == alone.texts);
    FakeHost quiet(dir.path());
    quiet.lock_range_error = ENOLCK;
    EXPECT_EQ(RunZelpor(quiet, {"-q"}), 0);
    EXPECT_EQ(quiet.standard_error, "");
  }
  {
    // What may be written depends on who runs: as nobody.
    SCOPED_TRACE("an MSGINFO.BBS this user may only read");
    Scenario s;
    SampleBase(s);
    s.dir.GiveTo(kUnprivilegedUser);
    ASSERT_EQ(::chmod(s.dir.PathOf("bbs/MSGINFO.BBS").c_str(), 0444), 0);
    const BinaryRun run = RunZelporBinary(s.dir.path(), {}, nullptr, kUnprivilegedUser);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(Contains(run.standard_error, "cannot be locked, this user may not write it")) << run.standard_error;
    EXPECT_TRUE(s.Texts() == alone.texts);
  }
}

TEST(SharedBaseTest, ALockThroughSambaIsHonouredAndTheRunsLockRefusesTheClient) {
  if (const std::string why = SambaServer::WhyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const LoneRun alone = SampleAlone();
  Scenario s;
  SampleBase(s);
  SambaServer server(s.dir.path());
  ASSERT_EQ(server.failure(), "");
  SmbClient client(server);
  const int file = client.Open("bbs/MSGINFO.BBS");
  ASSERT_GE(file, 0) << client.transcript();
  ASSERT_TRUE(client.Lock(file, 407, 1)) << client.transcript();
  // The server holds the client's lock as a lock of the file on this machine.
  ASSERT_TRUE(ByteLockedFromOutside(s.dir.PathOf("bbs/MSGINFO.BBS")));

  const auto before = s.dir.Contents();
  const BinaryRun stopped = s.Run();
  EXPECT_EQ(stopped.exit_status, 33);
  EXPECT_TRUE(Contains(stopped.standard_error, "is locked by another program (")) << stopped.standard_error;
  EXPECT_TRUE(s.dir.Contents() == before);

  ReleaseSoon release([&] { EXPECT_TRUE(client.Unlock(file, 407, 1)) << client.transcript(); });
  const BinaryRun waited = RunZelporBinary(s.dir.path(), {"--wait=30"}, [&](pid_t) { release.Start(); });
  EXPECT_EQ(waited.exit_status, 0) << waited.standard_error;
  EXPECT_TRUE(s.Texts() == alone.texts);

  // While a run holds the base, the client's lock is not granted; after
  // it, it is.
  ASSERT_EQ(s.Run({"--undo"}).exit_status, 0);
  FakeHost host(s.dir.path());
  int tries = 0;
  int opened = 0;
  int granted = 0;
  host.before_operation = [&](int) {
    if (tries > 0 || host.trace().empty() || host.trace().back().rfind("write MSGTXT.BBS", 0) != 0) return;
    ++tries;
    // A client of its own, whose lock, not granted, waits at the server
    // until the client goes.
    SmbClient other(server);
    const int other_file = other.Open("bbs/MSGINFO.BBS");
    if (other_file < 0) return;
    ++opened;
    if (other.Lock(other_file, 407, 1)) ++granted;
  };
  EXPECT_EQ(RunZelpor(host, {}), 0);
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(opened, 1) << "the other client opened MSGINFO.BBS, and only its lock was refused";
  EXPECT_EQ(granted, 0) << client.transcript();
  // After the run the lock is granted, as the kernel sees it, and let go.
  EXPECT_TRUE(client.Lock(file, 407, 1)) << client.transcript();
  EXPECT_TRUE(ByteLockedFromOutside(s.dir.PathOf("bbs/MSGINFO.BBS")));
  EXPECT_TRUE(client.Unlock(file, 407, 1)) << client.transcript();
  EXPECT_FALSE(ByteLockedFromOutside(s.dir.PathOf("bbs/MSGINFO.BBS")));
}

// The stamp keeps the text it replaces, as a tear line's stamp does, so that
// a rerun knows a message stamped before.
constexpr char kStamped[] = "--- OLD * NEW";
void WriteStampingControl(const Scenario& s) {
  s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path bbs", std::string("Find_String ") + kOld,
                                         std::string("Replace_String ") + kStamped}));
}

// A base of many messages, each with the tear line to stamp.
void LargeBase(Scenario& s, int messages) {
  WriteStampingControl(s);
  for (int n = 0; n < messages; ++n) {
    TestMessage message;
    message.number = static_cast<std::int16_t>(n + 1);
    message.board = static_cast<std::uint8_t>(1 + n % 5);
    message.records = SplitIntoRecords("Hello All,\r\rLine " + std::to_string(n) + " of a long night.\r\r" + kOld +
                                       "\r * Origin: a board (1:2/3)\r");
    s.base.Add(message);
  }
  s.WriteBase();
}

TEST(SharedBaseTest, APreviewNobodyReadsKeepsNoRunWaiting) {
  Scenario s;
  LargeBase(s, 2000);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t preview = ::fork();
  if (preview == 0) {
    ::setsid();
    if (::chdir(s.dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::execl(ZELPOR_BINARY, "zelpor", "--dry-run", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Nobody reads until the pipe is full: the preview waits in its write.
  int queued = 0;
  for (int tries = 0; tries < 400 && queued < 65536; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ::ioctl(out[0], FIONREAD, &queued);
  }
  ASSERT_GE(queued, 65536);
  const BinaryRun run = s.Run();
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  // Then the reader reads it all, and the preview ends as a preview does.
  std::string shown;
  char buffer[65536];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(preview, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Contains(shown, "In all: 2000 would be rewritten")) << shown.substr(shown.size() - 400);
}

// A tosser of the test's own: appends the messages of a staged base to the
// live one, one at a time, each under the board's lock, in the order that a
// reader without the lock would trip over (the list first, then the header,
// then the texts).
class Tosser {
 public:
  Tosser(const std::string& staged, const std::string& live, int from, int to)
      : staged_(staged), live_(live), next_(from), to_(to) {}
  // A few messages at a time, each few after another run has started, so
  // that runs and appends meet however busy the machine is.
  void AppendAll(const std::atomic<int>& runs_started) {
    for (int batch = 0; next_ < to_; ++next_) {
      if (next_ % 5 == 0) {
        ++batch;
        while (runs_started < batch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Append(next_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  static std::string Read(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
  }
  static void WriteAt(const std::string& path, std::size_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  void Append(int header) {
    const BoardWriteLock lock(live_ + "/MSGINFO.BBS");
    const std::string headers = Read(staged_ + "/MSGHDR.BBS");
    const std::string record = headers.substr(static_cast<std::size_t>(header) * layout::kHeaderSize, layout::kHeaderSize);
    const std::uint16_t first = U16At(record, layout::kFirstBlock);
    const std::uint16_t count = U16At(record, layout::kBlockCount);
    std::string entry(2, '\0');
    PutU16At(entry, 0, static_cast<std::uint16_t>(header));
    WriteAt(live_ + "/ECHOMAIL.BBS", static_cast<std::size_t>(header) * 2, entry);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    WriteAt(live_ + "/MSGHDR.BBS", static_cast<std::size_t>(header) * layout::kHeaderSize, record);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    WriteAt(live_ + "/MSGTXT.BBS", std::size_t{first} * layout::kTextRecordSize,
            Read(staged_ + "/MSGTXT.BBS").substr(std::size_t{first} * layout::kTextRecordSize,
                                                 std::size_t{count} * layout::kTextRecordSize));
    for (const char* index : {"MSGIDX.BBS", "MSGTOIDX.BBS"}) {
      const std::size_t size = std::string(index) == "MSGIDX.BBS" ? layout::kIndexSize : layout::kToIndexSize;
      WriteAt(live_ + "/" + index, static_cast<std::size_t>(header) * size,
              Read(staged_ + "/" + index).substr(static_cast<std::size_t>(header) * size, size));
    }
    WriteAt(live_ + "/MSGINFO.BBS", 0, Read(staged_ + "/MSGINFO.BBS"));
  }

  std::string staged_;
  std::string live_;
  int next_;
  int to_;
};

// Per board, what the log's blocks say the runs counted: every rewrite.
std::map<int, int> CountedByTheLog(const std::string& log) {
  std::map<int, int> counted;
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind(" % MSG #", 0) != 0 || !Contains(line, " Done")) continue;
    counted[std::atoi(line.c_str() + line.find("Board #") + 7)]++;
  }
  return counted;
}

TEST(SharedBaseTest, ATosserAppendingUnderTheLockWhileRunsGoOnLosesNothing) {
  constexpr int kMessages = 60;
  constexpr int kAtStart = 10;
  Scenario staged;
  LargeBase(staged, kMessages);
  // What one run over all of it leaves.
  Scenario whole;
  LargeBase(whole, kMessages);
  ASSERT_EQ(whole.Run().exit_status, 0);

  // The live base: the first messages, with the files as long as the
  // staged ones' first part.
  Scenario live;
  WriteStampingControl(live);
  const std::string staged_bbs = staged.dir.PathOf("bbs");
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
           {"MSGHDR.BBS", layout::kHeaderSize}, {"ECHOMAIL.BBS", 2}, {"MSGIDX.BBS", layout::kIndexSize},
           {"MSGTOIDX.BBS", layout::kToIndexSize}}) {
    live.dir.Write("bbs/" + name, staged.dir.Read("bbs/" + name).substr(0, kAtStart * size));
  }
  const std::string headers = staged.dir.Read("bbs/MSGHDR.BBS");
  const std::string last = headers.substr((kAtStart - 1) * layout::kHeaderSize, layout::kHeaderSize);
  const std::size_t text_end =
      std::size_t{U16At(last, layout::kFirstBlock)} + U16At(last, layout::kBlockCount);
  live.dir.Write("bbs/MSGTXT.BBS", staged.dir.Read("bbs/MSGTXT.BBS").substr(0, text_end * layout::kTextRecordSize));
  for (const char* name : {"CONFIG.BBS", "MSGINFO.BBS"}) live.dir.Write(std::string("bbs/") + name, staged.dir.Read(std::string("bbs/") + name));

  Tosser tosser(staged_bbs, live.dir.PathOf("bbs"), kAtStart, kMessages);
  std::atomic<bool> tossing = true;
  std::atomic<int> runs = 0;
  std::thread writer([&] {
    tosser.AppendAll(runs);
    tossing = false;
  });
  while (tossing) {
    const BinaryRun run = RunZelporBinary(live.dir.path(), {"--wait=60", "-q"}, [&](pid_t) { ++runs; });
    EXPECT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
  }
  writer.join();
  ASSERT_EQ(live.Run({"--wait=60"}).exit_status, 0);
  EXPECT_GE(runs, (kMessages - kAtStart) / 5);
  // Every message rewritten once, none put back stale, no record torn.
  EXPECT_TRUE(live.Texts() == whole.Texts());
  EXPECT_TRUE(live.dir.Read("bbs/MSGHDR.BBS") == staged.dir.Read("bbs/MSGHDR.BBS"));
  EXPECT_TRUE(live.dir.Read("bbs/ECHOMAIL.BBS") == staged.dir.Read("bbs/ECHOMAIL.BBS"));
  // The counters are what the runs logged, and each message counted once.
  const std::map<int, int> logged = CountedByTheLog(live.Log());
  int total = 0;
  for (int board = 1; board <= 5; ++board) {
    SCOPED_TRACE(board);
    EXPECT_EQ(U16At(live.Traffic(), layout::Counter(board)), logged.count(board) ? logged.at(board) : 0);
    total += logged.count(board) ? logged.at(board) : 0;
  }
  EXPECT_EQ(total, kMessages);
}

// The base's texts with the first rewritten message's last record edited
// since the night, as the board's editor would.
std::string EditFirstRewrite(const Scenario& s) {
  const std::string log = s.dir.Read("bbs/ZELPOR.UND");
  UndoRecord record;
  std::copy_n(log.begin(), kUndoRecordSize, record.begin());
  UndoHeader header;
  std::uint16_t format = 0;
  EXPECT_EQ(DecodeUndoHeader(record, &header, &format), HeaderCheck::kGood);
  const auto* first = reinterpret_cast<const std::uint8_t*>(log.data()) + kUndoRecordSize;
  UndoEntry entry;
  EXPECT_EQ(DecodeUndoEntryBytes(header, 1, first, UndoEntrySize(first), &entry), EntryCheck::kGood);
  std::string texts = s.Texts();
  texts[entry.record[entry.count - 1] * std::size_t{256} + 1] = '#';
  return texts;
}

// Ways a sysop copies a board's directory: each keeps the files' bytes and
// gives them new inode numbers.
struct Copy {
  const char* what;
  std::string command;  // %s: from, %t: to
};
std::string Fill(std::string command, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, from);
  for (std::size_t at; (at = command.find("%t")) != std::string::npos;) command.replace(at, 2, to);
  return command;
}
const std::vector<Copy>& Copies() {
  static const std::vector<Copy> copies = {
      {"cp -a", "cp -a '%s' '%t'"},
      {"rsync -a", "rsync -a '%s/' '%t/'"},
      {"a tar round trip", "mkdir '%t' && tar -C '%s' -cf - . | tar -C '%t' -xpf -"},
      {"a move to another file system (tmpfs) and back",
       "cp -a '%s' '%t.staged' && mv '%t.staged' /dev/shm/zelpor-move-$$ && mv /dev/shm/zelpor-move-$$ '%t'"},
  };
  return copies;
}

TEST(SharedBaseTest, TheUndoLogGoesWithACopyOfTheBase) {
  for (const Copy& copy : Copies()) {
    SCOPED_TRACE(copy.what);
    if (Contains(copy.command, "rsync") && std::system("command -v rsync >/dev/null") != 0) {
      ADD_FAILURE() << "rsync is not installed";
      continue;
    }
    {
      SCOPED_TRACE("--undo on the copy gives the base back byte for byte");
      Scenario s;
      SampleBase(s);
      const auto before = s.dir.Contents();
      ASSERT_EQ(s.Run().exit_status, 0);
      TempDir target_parent;
      const std::string target = target_parent.PathOf("board");
      ASSERT_EQ(std::system(Fill(copy.command, s.dir.path(), target).c_str()), 0);
      const BinaryRun undo = RunZelporBinary(target, {"--undo"});
      EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
      EXPECT_TRUE(Contains(undo.standard_output, "7 messages put back, 0 left alone")) << undo.standard_output;
      std::map<std::string, std::string> now;
      for (const auto& [name, bytes] : target_parent.Contents()) {
        if (name != "board/ZELPOR.LOG") now[name.substr(std::string("board/").size())] = bytes;
      }
      std::map<std::string, std::string> was = before;
      was.erase("ZELPOR.LOG");
      EXPECT_TRUE(now == was);
    }
    {
      SCOPED_TRACE("a copy of an interrupted night is repaired as the original is");
      Scenario s;
      SampleBase(s);
      ASSERT_EQ(s.Run().exit_status, 0);
      // The night did not complete: its mark is not there.
      std::string log = s.dir.Read("bbs/ZELPOR.UND");
      log.resize(log.size() - 1040);
      s.dir.Write("bbs/ZELPOR.UND", log);
      TempDir target_parent;
      const std::string target = target_parent.PathOf("board");
      ASSERT_EQ(std::system(Fill(copy.command, s.dir.path(), target).c_str()), 0);
      ASSERT_EQ(s.Run().exit_status, 0);
      ASSERT_EQ(RunZelporBinary(target, {}).exit_status, 0);
      EXPECT_TRUE(Contains(target_parent.Read("board/ZELPOR.LOG"), " * REPAIR: Interrupted Run Put Back"));
      EXPECT_EQ(LastBlockBody(target_parent.Read("board/ZELPOR.LOG")), s.Body());
      EXPECT_TRUE(target_parent.Read("board/bbs/MSGTXT.BBS") == s.Texts());
      EXPECT_EQ(target_parent.Read("board/bbs/TRAFFIC.BBS"), s.Traffic());
    }
    {
      SCOPED_TRACE("a log an undo kept goes with the copy");
      Scenario s;
      SampleBase(s);
      ASSERT_EQ(s.Run().exit_status, 0);
      // A message edited since: the undo leaves it alone and keeps the log.
      s.dir.Write("bbs/MSGTXT.BBS", EditFirstRewrite(s));
      ASSERT_EQ(s.Run({"--undo"}).exit_status, dos_error::kUndoLeftSomething);
      TempDir target_parent;
      const std::string target = target_parent.PathOf("board");
      ASSERT_EQ(std::system(Fill(copy.command, s.dir.path(), target).c_str()), 0);
      for (const std::string& where : {s.dir.path(), target}) {
        const BinaryRun again = RunZelporBinary(where, {"--undo"});
        EXPECT_EQ(again.exit_status, dos_error::kUndoLeftSomething) << where << ": " << again.standard_error;
        EXPECT_TRUE(Contains(again.standard_error, "was undone before")) << again.standard_error;
      }
    }
  }
}

// A copy of a night that did not complete, made before the night wrote a
// record, is known by the list and the headers the night read, all of them;
// one whose list has changed since is known by a record the night left half
// written.
TEST(SharedBaseTest, ACopyOfAnInterruptedNightIsKnownByItsListAndHeadersOrByItsRecords) {
  struct Case {
    const char* what;
    bool half_written;     // one message's first record as the night wrote it
    bool header_changed;   // the first listed header other than the night read it
    bool list_changed;     // the list in another order
    bool known;
  };
  const Case cases[] = {
      {"nothing written yet", false, false, false, true},
      {"nothing written yet, the first listed header changed", false, true, false, false},
      {"one message half written, the list changed", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SampleBase(s);
    const std::string before = s.Texts();
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string rewritten = s.Texts();
    // The night did not complete: its mark is not there, and it had written
    // no record, or only the first of a message rewritten across two.
    std::string log = s.dir.Read("bbs/ZELPOR.UND");
    log.resize(log.size() - 1040);
    s.dir.Write("bbs/ZELPOR.UND", log);
    std::string texts = before;
    if (c.half_written) {
      UndoRecord record;
      std::copy_n(log.begin(), kUndoRecordSize, record.begin());
      UndoHeader header;
      std::uint16_t format = 0;
      ASSERT_EQ(DecodeUndoHeader(record, &header, &format), HeaderCheck::kGood);
      std::size_t at = kUndoRecordSize;
      for (std::uint32_t n = 1; n <= header.entries; ++n) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(log.data()) + at;
        UndoEntry entry;
        ASSERT_EQ(DecodeUndoEntryBytes(header, n, bytes, UndoEntrySize(bytes), &entry), EntryCheck::kGood);
        at += UndoEntrySize(bytes);
        if (entry.count != 2) continue;
        texts.replace(entry.record[0] * std::size_t{256}, 256, rewritten, entry.record[0] * std::size_t{256}, 256);
        break;
      }
    }
    s.dir.Write("bbs/MSGTXT.BBS", texts);
    TempDir target_parent;
    const std::string target = target_parent.PathOf("board");
    ASSERT_EQ(std::system(Fill("cp -a '%s' '%t'", s.dir.path(), target).c_str()), 0);
    if (c.header_changed) {
      std::string headers = target_parent.Read("board/bbs/MSGHDR.BBS");
      const std::size_t first = U16At(target_parent.Read("board/bbs/ECHOMAIL.BBS"), 0);
      headers[first * layout::kHeaderSize + layout::kSubject + 1] ^= 0x01;
      target_parent.Write("board/bbs/MSGHDR.BBS", headers);
    }
    if (c.list_changed) {
      std::string list = target_parent.Read("board/bbs/ECHOMAIL.BBS");
      std::string reversed;
      for (std::size_t at = list.size(); at >= 2; at -= 2) reversed += list.substr(at - 2, 2);
      target_parent.Write("board/bbs/ECHOMAIL.BBS", reversed);
    }
    const BinaryRun run = RunZelporBinary(target, {});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string body = target_parent.Read("board/ZELPOR.LOG");
    EXPECT_EQ(Contains(body, " * REPAIR: ZELPOR.UND Belongs To Another Base, Left As It Is"), !c.known) << body;
    EXPECT_EQ(Contains(body, " * REPAIR: Interrupted Run Put Back, ZELPOR.UND Removed"), c.known) << body;
  }
}

// Another base of the same shape (a copy made before the night, whose
// counters went their own way since), each with its own night: the one's
// undo log beside the other is refused, though every message of both holds
// the same records, and neither its texts nor its counters are written.
TEST(SharedBaseTest, AnotherBasesLogOfTheSameShapeIsRefused) {
  Scenario a;
  SampleBase(a);
  Scenario b;
  SampleBase(b);
  std::string counters(layout::kTrafficSize, '\0');
  for (int board = 1; board <= 8; ++board) PutU16At(counters, layout::Counter(board), 6 + board);
  b.dir.Write("bbs/TRAFFIC.BBS", counters);
  ASSERT_EQ(a.Run().exit_status, 0);
  ASSERT_EQ(b.Run().exit_status, 0);
  b.dir.Write("bbs/ZELPOR.UND", a.dir.Read("bbs/ZELPOR.UND"));
  const auto before = b.dir.Contents();
  const BinaryRun undo = b.Run({"--undo"});
  EXPECT_EQ(undo.exit_status, dos_error::kUnreadableUndoLog) << undo.standard_error;
  EXPECT_TRUE(Contains(b.Log(), " * UNDO: ZELPOR.UND Belongs To Another Base, Nothing Undone"));
  EXPECT_TRUE(b.Texts() == before.at("bbs/MSGTXT.BBS"));
  EXPECT_EQ(b.Traffic(), before.at("bbs/TRAFFIC.BBS"));
  EXPECT_EQ(b.dir.Read("bbs/ZELPOR.UND"), before.at("bbs/ZELPOR.UND"));
}

}  // namespace
}  // namespace zelpor::testing
