#include "host/posix_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelpor::posix {
namespace {

volatile sig_atomic_t break_arrived = 0;
volatile sig_atomic_t break_signal = 0;

void OnBreak(int signal_number) {
  break_signal = signal_number;
  break_arrived = 1;
}

// Sets what a signal does; safe in a signal handler.
void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// The terminal the panel is drawn on, for the stop handler; and whether it
// must be drawn anew.
volatile sig_atomic_t terminal_fd = -1;
volatile sig_atomic_t redraw_wanted = 0;
// What the stop handler sends: set with the stop signal blocked.
char release_text[256];
volatile sig_atomic_t release_size = 0;

void OnResizeOrContinue(int) { redraw_wanted = 1; }

// Ctrl-Z: the shell gets its colours, its cursor and its cursor shape back
// before the run stops; the run draws the panel anew when it continues.
void OnTerminalStop(int signal_number) {
  const int saved = errno;
  if (terminal_fd >= 0 && release_size > 0) {
    [[maybe_unused]] const ssize_t written = ::write(terminal_fd, release_text, static_cast<std::size_t>(release_size));
  }
  Handle(signal_number, SIG_DFL, 0);
  // The signal is blocked while its handler runs: let it through, so that
  // the raise stops the process here.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // Here the run continues: the handler is put back.
  Handle(signal_number, OnTerminalStop, SA_RESTART);
  redraw_wanted = 1;
  errno = saved;
}

}  // namespace

void InstallSignalHandlers() {
  // A break interrupts a call that waits (no SA_RESTART), so it ends the run at once.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) Handle(signal_number, OnBreak, 0);
  Handle(SIGPIPE, SIG_IGN, 0);
  for (int signal_number : {SIGWINCH, SIGCONT}) Handle(signal_number, OnResizeOrContinue, SA_RESTART);
  Handle(SIGTSTP, OnTerminalStop, SA_RESTART);
}

bool BreakArrived() { return break_arrived != 0; }

const char* BreakSignalName() {
  switch (break_signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void SetStopTerminal(int fd) { terminal_fd = fd; }

void SetReleaseText(const std::string& text) {
  const StopSignalHeld held;
  const std::size_t size = text.size() < sizeof release_text ? text.size() : 0;
  std::memcpy(release_text, text.data(), size);
  release_size = static_cast<sig_atomic_t>(size);
}

bool TakeRedrawWanted() {
  if (redraw_wanted == 0) return false;
  redraw_wanted = 0;
  return true;
}

StopSignalHeld::StopSignalHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &saved_);
}

StopSignalHeld::~StopSignalHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace zelpor::posix
