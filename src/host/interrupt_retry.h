// Files that try an interrupted call again, a bounded number of times,
// unless a console break interrupted it.
//
// A signal other than a break (one the terminal or a debugger sends) may
// interrupt any call; that is no reason to end the run, and a call that is
// interrupted again and again must not keep the run busy for ever either. A
// close is never tried again: the descriptor is released whatever close
// answers, and a second close could release another file's.
#pragma once

#include <cerrno>

#include "host/forwarding_files.h"

namespace zelpor {

class InterruptRetry : public ForwardingFiles {
 public:
  // After this many interruptions in a row a call fails as a device error.
  static constexpr int kMaxInterruptions = 16;

  // breaks tells whether a console break interrupted a call.
  InterruptRetry(FileSystem& inner, ProcessClock& breaks) : ForwardingFiles(inner), breaks_(breaks) {}

  int Close(int handle) override;
  // The transfers, a run's most frequent calls, are tried again as every
  // call is, without the hook's indirection.
  int ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) override {
    *done = 0;
    return Retried([&] { return ReadOn(handle, offset, buffer, size, done); });
  }
  int WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t* done) override {
    *done = 0;
    return Retried([&] { return WriteOn(handle, offset, buffer, size, done); });
  }

 protected:
  int Pass(const InnerCall& call) override { return Retried(call); }

 private:
  template <typename Call>
  int Retried(const Call& call) {
    for (int interruptions = 1;; ++interruptions) {
      const int error = call();
      if (error != EINTR) return error;
      if (breaks_.BreakPending()) return EINTR;
      if (interruptions == kMaxInterruptions) return EIO;
    }
  }

  ProcessClock& breaks_;
};

}  // namespace zelpor
