#include "support/terminfo.h"

#include <cstring>

#include <curses.h>
#include <term.h>

namespace zelpor::terminfo {
namespace {

bool loaded = false;

// Leaves out the delays a description asks for ("$<5>", "$<2*/>").
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>' && ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/'))
        ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

bool Load(const char* type) {
  Unload();
  int error = 0;
  // No file descriptor: the description alone is wanted, not the terminal's
  // size or speed, and nothing is sent.
  if (setupterm(type, -1, &error) != OK) return false;
  loaded = true;
  return true;
}

std::string String(const char* capability, int first, int second) {
  if (!loaded) return {};
  char* value = tigetstr(capability);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // A string without parameters is what it is: only one with them is filled in.
  const char* filled = std::strchr(value, '%') == nullptr ? value : tiparm(value, first, second);
  return filled == nullptr ? std::string() : WithoutPadding(filled);
}

int Number(const char* capability) {
  if (!loaded) return -1;
  const int value = tigetnum(capability);
  return value < 0 ? -1 : value;
}

void Unload() {
  if (!loaded) return;
  del_curterm(cur_term);
  loaded = false;
}

}  // namespace zelpor::terminfo
