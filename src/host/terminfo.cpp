#include "host/terminfo.h"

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

// The capabilities the panel asks for, where the description keeps them:
// tigetstr finds a name by going through every name it knows.
char* Known(const char* capability) {
  struct Capability {
    const char* name;
    char* (*value)();
  };
  static constexpr Capability kKnown[] = {
      {"clear", [] { return clear_screen; }},      {"cup", [] { return cursor_address; }},
      {"sgr0", [] { return exit_attribute_mode; }}, {"bold", [] { return enter_bold_mode; }},
      {"blink", [] { return enter_blink_mode; }},   {"civis", [] { return cursor_invisible; }},
      {"cnorm", [] { return cursor_normal; }},      {"acsc", [] { return acs_chars; }},
      {"smacs", [] { return enter_alt_charset_mode; }}, {"rmacs", [] { return exit_alt_charset_mode; }},
      {"enacs", [] { return ena_acs; }},            {"setaf", [] { return set_a_foreground; }},
      {"setab", [] { return set_a_background; }},
  };
  for (const Capability& known : kKnown) {
    if (std::strcmp(known.name, capability) == 0) return known.value();
  }
  return tigetstr(capability);
}

std::string String(const char* capability, int first, int second) {
  if (!loaded) return {};
  char* value = Known(capability);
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
