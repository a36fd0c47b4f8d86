#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/posix_signals.h"
#include "host/terminfo.h"

// The POSIX host's terminal: /dev/tty, its size, the terminfo description
// and the locale's character set.
namespace zelpor {
namespace {

// Whether a locale's name ("language_TERRITORY.codeset@modifier") names
// UTF-8 as its character set, in any of its spellings ("UTF-8", "utf8").
bool NamesUtf8(const char* locale) {
  const char* codeset = std::strchr(locale, '.');
  if (codeset == nullptr) return false;
  std::string folded;
  for (const char* c = codeset + 1; *c != '\0' && *c != '@'; ++c) {
    if (*c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return folded == "utf8";
}

}  // namespace

bool PosixHost::OpenTerminal() {
  if (terminal_ < 0) terminal_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  posix::SetStopTerminal(terminal_);
  return terminal_ >= 0;
}

bool PosixHost::TerminalNeedsRedraw() {
  return posix::TakeRedrawWanted();
}

const char* PosixHost::TerminalEnvironment(const char* name) { return std::getenv(name); }

bool PosixHost::TerminalSize(int* columns, int* rows) {
  struct winsize size = {};
  if (terminal_ < 0 || ::ioctl(terminal_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

bool PosixHost::StandardOutputIsTerminal() {
  // /dev/tty is the session's controlling terminal; so is standard output when
  // its terminal belongs to this session.
  return terminal_ >= 0 && ::isatty(kStandardOutput) == 1 && ::tcgetsid(kStandardOutput) == ::getsid(0);
}

bool PosixHost::StandardErrorIsTerminal() {
  return terminal_ >= 0 && ::isatty(kStandardError) == 1 && ::tcgetsid(kStandardError) == ::getsid(0);
}

void PosixHost::WriteTerminal(const char* data, std::size_t size) {
  const posix::StopSignalHeld held;
  while (terminal_ >= 0 && size > 0) {
    const ssize_t put = ::write(terminal_, data, size);
    if (put < 0 && errno == EINTR && !posix::BreakArrived()) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

bool PosixHost::LoadTerminalDescription(const char* type) { return terminfo::Load(type); }

std::string PosixHost::TerminalString(const char* capability, int first, int second) {
  return terminfo::String(capability, first, second);
}

int PosixHost::TerminalNumber(const char* capability) { return terminfo::Number(capability); }

bool PosixHost::LocaleIsUtf8() {
  // The character set the user's locale names, as POSIX orders the
  // variables (the first one set and not empty decides), read from the name
  // ("en_US.UTF-8", "C.utf8"): the process's own locale stays "C", and no
  // locale's data is loaded for one answer.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    return NamesUtf8(value);
  }
  return false;
}

void PosixHost::SetTerminalRelease(const std::string& text) { posix::SetReleaseText(text); }

}  // namespace zelpor
