// The signals a run answers, as the POSIX host keeps them: a break (SIGINT,
// SIGTERM, SIGHUP) noted for the run to see, a resize or a continue that
// asks for the panel anew, and Ctrl-Z, which gives the terminal back before
// the run stops. What the handlers share lives in one file; the rest of the
// host reads it through these calls.
#pragma once

#include <signal.h>

#include <string>

namespace zelpor::posix {

// Sets the handlers: a break interrupts a call that waits, SIGPIPE is
// ignored.
void InstallSignalHandlers();

// Whether a break has arrived, and its signal's name ("SIGINT").
bool BreakArrived();
const char* BreakSignalName();

// The terminal Ctrl-Z's handler writes the release text to (-1: none).
void SetStopTerminal(int fd);
// What that handler writes; longer than 255 bytes, nothing.
void SetReleaseText(const std::string& text);
// Whether a resize or a continue asked for the panel anew since the last
// call.
bool TakeRedrawWanted();

// Holds Ctrl-Z back while it lives, so that the stop handler's text never
// lands inside a sequence being written.
class StopSignalHeld {
 public:
  StopSignalHeld();
  ~StopSignalHeld();
  StopSignalHeld(const StopSignalHeld&) = delete;
  StopSignalHeld& operator=(const StopSignalHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace zelpor::posix
