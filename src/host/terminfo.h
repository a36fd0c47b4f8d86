// The terminal's description from the terminfo database: the one place that
// asks libtinfo. One description is loaded at a time.
#pragma once

#include <string>

namespace zelpor::terminfo {

// Loads the description of the terminal type (TERM's value), in place of the
// one loaded before; false when the database has none.
bool Load(const char* type);

// A string capability of the loaded description by its terminfo name, with
// its numeric parameters filled in and its padding left out (no terminal the
// panel is drawn on today needs delays); empty when the terminal lacks it.
std::string String(const char* capability, int first, int second);

// A numeric capability, or -1 when the terminal lacks it.
int Number(const char* capability);

// Drops the loaded description.
void Unload();

}  // namespace zelpor::terminfo
