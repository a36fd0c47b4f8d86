// The place in the program of a file operation's call, for the stop message.
// Taken as a default argument, it names the caller's file and line (the
// compilers' builtins, which both GCC and clang evaluate at the call site).
#pragma once

namespace zelpor {

class CodeLocation {
 public:
  static constexpr CodeLocation Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return CodeLocation(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return static_cast<unsigned>(line_); }

 private:
  constexpr CodeLocation(const char* file, int line) : file_(file), line_(line) {}
  const char* file_;
  int line_;
};

}  // namespace zelpor
