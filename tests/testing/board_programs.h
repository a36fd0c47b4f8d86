// The board's other programs as the tests play them: a lock at a byte of a
// file held the way DOSEMU (a lock of the open file) or a Hudson library (a
// classic fcntl lock) takes it, a look at that byte from another process,
// and a real Samba server with a real SMB client that locks through it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zelpor::testing {

enum class LockKind { kOpenFile, kClassic };
const char* Describe(LockKind kind);

// A write lock on bytes of a file, held until Release by a child process of
// its own (a classic lock goes with any close of the file by its process,
// and the test reads the base meanwhile).
class HeldLock {
 public:
  HeldLock(const std::string& path, LockKind kind, std::uint64_t offset = 407, std::uint64_t length = 1);
  // A read lock at byte 407, held by a process of that user, who may only
  // read the file.
  struct Reader {
    int user;
  };
  HeldLock(const std::string& path, LockKind kind, Reader reader);
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return holder_ > 0; }
  // The process that holds it.
  pid_t holder() const { return holder_; }
  void Release();

 private:
  void Hold(const std::string& path, LockKind kind, std::uint64_t offset, std::uint64_t length, int reader);
  pid_t holder_ = -1;
  int release_ = -1;  // closed to let the child go
};

// The lock the board's programs take while they write the base: byte 407
// of MSGINFO.BBS, waited for, held by this process until it goes.
class BoardWriteLock {
 public:
  explicit BoardWriteLock(const std::string& info);
  ~BoardWriteLock();
  BoardWriteLock(const BoardWriteLock&) = delete;
  BoardWriteLock& operator=(const BoardWriteLock&) = delete;

 private:
  int fd_;
};

// Whether some process holds a write lock over the byte, as a child process
// that asks the kernel sees it.
bool ByteLockedFromOutside(const std::string& path, std::uint64_t offset = 407);

// Debian's smbd on 127.0.0.1 and a port of its own, sharing one directory
// as [bbs], with its configuration and state in a directory of its own; it
// runs in a session of its own and is ended by its process id.
class SambaServer {
 public:
  // Whether smbd and smbclient are installed and this process may run a
  // server that writes as root.
  static std::string WhyUnavailable();
  explicit SambaServer(const std::string& share);
  ~SambaServer();
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;
  // Empty once the server answers on its port; else what went wrong.
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  const std::string& client_configuration() const { return client_conf_; }

 private:
  std::string state_;
  std::string client_conf_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string failure_;
};

// smbclient on a pseudo-terminal, as a person types to it: SMB1 with the
// unix extensions, so that its byte-range locks are a DOS node's.
class SmbClient {
 public:
  explicit SmbClient(const SambaServer& server);
  ~SmbClient();
  SmbClient(const SmbClient&) = delete;
  SmbClient& operator=(const SmbClient&) = delete;
  // Opens a file of the share for reading and writing: its number, or -1.
  int Open(const std::string& name);
  // A write lock of length bytes at offset: whether the server granted it
  // within two seconds.
  bool Lock(int file, std::uint64_t offset, std::uint64_t length);
  bool Unlock(int file, std::uint64_t offset, std::uint64_t length);
  // Everything it printed so far, for a failure's message.
  const std::string& transcript() const { return transcript_; }

 private:
  // Sends a line, then reads until the prompt comes back: what it printed.
  std::string Command(const std::string& line);
  std::string ReadUntilPrompt();

  pid_t pid_ = -1;
  int terminal_ = -1;
  std::string transcript_;
};

}  // namespace zelpor::testing
