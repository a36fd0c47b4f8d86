/*
 * Plays the other programs that use a message base beside the one under test. Locks are held by a
 * forked child or by this process itself, and a separate child asks from outside whether a byte is
 * locked. For locks over the network, a private smbd on a loopback port is described by a
 * configuration written to a scratch directory, and an smbclient on a pseudo-terminal is driven by
 * typed commands whose answers are read up to its next prompt. The server must have come up before
 * a client is pointed at its port and client configuration.
 */
#include "testing/board_programs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelpor::testing {
namespace {

// Zeroing the struct also leaves l_pid at 0, which the F_OFD commands require; a length of 0 would
// reach to the end of the file.
struct flock WriteLockAt(std::uint64_t offset, std::uint64_t length) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // Binding to port 0 makes the kernel pick a free port, and getsockname reads back which. The
  // result stays 0 if either call fails.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

bool Answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // A completed connect is proof enough that the server listens; nothing is sent.
  const bool answered = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return answered;
}

// Waits for a child told to end; one that does not within the time is killed.
void AwaitOrKill(pid_t child, int milliseconds) {
  int status = 0;
  // Looks every 50 ms, so 5000 gives 100 looks. The wait after SIGKILL may block, but it reaps the
  // child and leaves no zombie.
  for (int waited = 0; waited < milliseconds; waited += 50) {
    if (::waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

const char* Describe(LockKind kind) {
  return kind == LockKind::kOpenFile ? "a lock of the open file, as DOSEMU takes it"
                                     : "a classic fcntl lock, as a Hudson library takes it";
}

HeldLock::HeldLock(const std::string& path, LockKind kind, std::uint64_t offset, std::uint64_t length) {
  Hold(path, kind, offset, length, -1);
}

// Byte 407 is the one BoardWriteLock takes too, so the two conflict on the same file.
HeldLock::HeldLock(const std::string& path, LockKind kind, Reader reader) { Hold(path, kind, 407, 1, reader.user); }

// The lock lives in a child because a process never conflicts with its own classic locks. The
// child reports over one pipe that it has the lock, then keeps it until the other pipe reaches its
// end. A reader of -1 keeps the current user. Close-on-exec keeps programs started later from
// holding a pipe end open and so hiding that end.
void HeldLock::Hold(const std::string& path, LockKind kind, std::uint64_t offset, std::uint64_t length, int reader) {
  int held[2];
  int release[2];
  if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(held[0]);
    ::close(release[1]);
    // The groups go first: once the user id is given up, the process may no longer change them.
    if (reader >= 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(reader, reader, reader) != 0 ||
                        ::setresuid(reader, reader, reader) != 0))
      ::_exit(1);
    // A reader may lack write permission, and a descriptor open only for reading cannot carry a
    // write lock, hence the read lock below.
    const int fd = ::open(path.c_str(), (reader >= 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    struct flock lock = WriteLockAt(offset, length);
    if (reader >= 0) lock.l_type = F_RDLCK;
    // Neither command waits, so a conflicting lock ends the child at once and the parent reads no
    // 'y'.
    if (fd < 0 || ::fcntl(fd, kind == LockKind::kOpenFile ? F_OFD_SETLK : F_SETLK, &lock) != 0) ::_exit(1);
    const char yes = 'y';
    if (::write(held[1], &yes, 1) != 1) ::_exit(1);
    char ignored;
    // Nothing is ever written here: the read blocks until the write end is closed, and the child's
    // exit then drops the lock.
    while (::read(release[0], &ignored, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char answer = 0;
  // The parent has closed its own copy of the write end, so a child that fails gives end of file
  // here instead of a read that never returns.
  if (child > 0 && ::read(held[0], &answer, 1) == 1 && answer == 'y') {
    holder_ = child;
    release_ = release[1];
  } else {
    ::close(release[1]);
    if (child > 0) ::waitpid(child, nullptr, 0);
  }
  ::close(held[0]);
}

BoardWriteLock::BoardWriteLock(const std::string& info) : fd_(::open(info.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("the board's lock: cannot open " + info);
  struct flock lock = WriteLockAt(407, 1);
  // Waits until the lock is granted. It belongs to this open of the file, so it also conflicts
  // with other opens in the same process, and closing one of those does not drop it.
  if (::fcntl(fd_, F_OFD_SETLKW, &lock) != 0) throw std::runtime_error("the board's lock: cannot take it on " + info);
}

BoardWriteLock::~BoardWriteLock() { ::close(fd_); }

// The pipe is closed before the wait, since the child ends only on that; the reset makes a second
// call do nothing.
void HeldLock::Release() {
  if (holder_ <= 0) return;
  ::close(release_);
  ::waitpid(holder_, nullptr, 0);
  holder_ = -1;
  release_ = -1;
}

// Asked from a child because F_GETLK does not report the caller's own classic locks. Probing with
// a write lock finds shared locks as well. The child exits with 0 for locked, 1 for free and 2 if
// it could not ask; the last also comes back as false.
bool ByteLockedFromOutside(const std::string& path, std::uint64_t offset) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock = WriteLockAt(offset, 1);
    if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0) ::_exit(2);
    ::_exit(lock.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string SambaServer::WhyUnavailable() {
  if (!Executable("/usr/sbin/smbd") || !Executable("/usr/bin/smbclient"))
    return "Debian's samba and smbclient are not installed";
  if (::geteuid() != 0) return "the test's Samba server writes as root, and this is not root";
  return "";
}

// Throws only if there is no scratch directory. A server that does not come up is recorded in
// failure_ instead, so the object still exists and its destructor cleans up.
SambaServer::SambaServer(const std::string& share) {
  char name[] = "/tmp/zelpor-samba-XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  state_ = name;
  for (const char* sub : {"/state", "/cache", "/lock", "/pid", "/private", "/ncalrpc", "/log"})
    ::mkdir((state_ + sub).c_str(), 0700);
  port_ = FreePort();
  // SMB1 with the unix extensions, so that a client's byte-range lock is
  // taken as a DOS node's is; the guest writes as root.
  WriteText(state_ + "/smb.conf",
            "[global]\n"
            "  server role = standalone server\n"
            "  interfaces = 127.0.0.1\n"
            "  bind interfaces only = yes\n"
            "  smb ports = " + std::to_string(port_) + "\n"
            "  state directory = " + state_ + "/state\n"
            "  cache directory = " + state_ + "/cache\n"
            "  lock directory = " + state_ + "/lock\n"
            "  pid directory = " + state_ + "/pid\n"
            "  private dir = " + state_ + "/private\n"
            "  ncalrpc dir = " + state_ + "/ncalrpc\n"
            "  log file = " + state_ + "/log/smbd.log\n"
            "  server min protocol = NT1\n"
            "  smb1 unix extensions = yes\n"
            "  map to guest = Bad User\n"
            "  guest account = root\n"
            "  load printers = no\n"
            "  printcap name = /dev/null\n"
            "  disable spoolss = yes\n"
            "[bbs]\n"
            "  path = " + share + "\n"
            "  read only = no\n"
            "  guest ok = yes\n"
            "  force user = root\n"
            // As README asks of a share that holds a base: no client caches it.
            "  oplocks = no\n"
            "  level2 oplocks = no\n");
  client_conf_ = state_ + "/client.conf";
  WriteText(client_conf_, "[global]\n  client min protocol = NT1\n  client max protocol = NT1\n");
  const std::string conf = state_ + "/smb.conf";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/usr/sbin/smbd", "smbd", "-F", "--no-process-group", "-s", conf.c_str(), "-d0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 300 tries 50 ms apart, about 15 seconds.
  for (int tries = 0; tries < 300; ++tries) {
    if (Answers(port_)) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so the destructor must not signal a process id that may since
      // belong to another process.
      pid_ = -1;
      failure_ = "smbd ended at its start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  failure_ = "smbd did not answer on port " + std::to_string(port_);
}

SambaServer::~SambaServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // The server is gone before its directories are removed, so it cannot write into them
    // meanwhile.
    AwaitOrKill(pid_, 5000);
  }
  const std::string remove = "rm -rf '" + state_ + "'";
  [[maybe_unused]] const int removed = std::system(remove.c_str());
}

SmbClient::SmbClient(const SambaServer& server) {
  const std::string service = "//127.0.0.1/bbs";
  const std::string port = std::to_string(server.port());
  const std::string conf = server.client_configuration();
  // The client's input, output and errors all go to the new terminal, whose other end is
  // terminal_; what is typed there may be echoed into the answers.
  pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    // A posix lock that is not granted waits at the server: the client
    // gives up after two seconds.
    ::execl("/usr/bin/smbclient", "smbclient", "-s", conf.c_str(), service.c_str(), "-p", port.c_str(), "-N", "-m",
            "NT1", "-t", "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ReadUntilPrompt();
  // Paths as a unix client gives them, and locks as the unix extensions take them.
  Command("posix");
}

SmbClient::~SmbClient() {
  if (pid_ > 0) {
    const std::string quit = "quit\r";
    [[maybe_unused]] const ssize_t sent = ::write(terminal_, quit.data(), quit.size());
    AwaitOrKill(pid_, 2000);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

// Collects output until a whole prompt has come, the client ends or 20 seconds pass, and returns
// whatever it has by then. The short poll lets the deadline be checked while the client is silent.
std::string SmbClient::ReadUntilPrompt() {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    struct pollfd wait = {terminal_, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    transcript_.append(buffer, static_cast<std::size_t>(n));
    // A prompt can arrive in pieces: after "smb: \" alone the loop reads on until "> " follows.
    const std::size_t prompt = got.rfind("smb: ");
    if (prompt != std::string::npos && got.find("> ", prompt) != std::string::npos) break;
  }
  return got;
}

std::string SmbClient::Command(const std::string& line) {
  // A carriage return is what the Enter key sends to a terminal.
  const std::string typed = line + "\r";
  if (::write(terminal_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return "";
  return ReadUntilPrompt();
}

int SmbClient::Open(const std::string& name) {
  const std::string said = Command("open " + name);
  const std::size_t at = said.find("fnum ");
  // Skips the five characters of "fnum ", so "fnum 12" gives 12. The -1 for a failed open is
  // refused by Lock and Unlock without asking the server.
  return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + 5);
}

namespace {
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// smbclient says nothing of a lock granted or let go: the answer is its
// prompt back with no word of a failure, a status or a usage before it.
bool Granted(const std::string& said) {
  // With no prompt the client ended or ran out of time, which must not count as a grant.
  if (said.rfind("smb: ") == std::string::npos) return false;
  // The missing first letters let a word match whether or not it is capitalised.
  for (const char* refusal : {"failed", "NT_STATUS", "rror", "sage"}) {
    if (said.find(refusal) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

bool SmbClient::Lock(int file, std::uint64_t offset, std::uint64_t length) {
  if (file < 0) return false;
  // The file number goes in decimal, offset and length in hex without a prefix: file 3, offset 407
  // and length 1 become "lock 3 w 197 1".
  return Granted(Command("lock " + std::to_string(file) + " w " + Hex(offset) + " " + Hex(length)));
}

bool SmbClient::Unlock(int file, std::uint64_t offset, std::uint64_t length) {
  if (file < 0) return false;
  return Granted(Command("unlock " + std::to_string(file) + " " + Hex(offset) + " " + Hex(length)));
}

}  // namespace zelpor::testing
