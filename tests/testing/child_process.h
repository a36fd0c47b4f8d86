// Starts a program as a child in a session of its own, so that it has no
// controlling terminal (as under cron) unless it is given one, and collects
// what it writes. The tests and the benchmark start zelpor this way.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zelpor::testing {

struct ChildRun {
  int exit_status = -1;  // 128 + the signal number when a signal ended it
  std::string standard_output;
  std::string standard_error;
};

struct ChildOptions {
  std::vector<std::string> arguments;
  // When not negative, the slave side of a pseudo-terminal that becomes the
  // child's controlling terminal; with output_on_terminal its standard
  // output too, as at a sysop's prompt.
  int terminal = -1;
  bool output_on_terminal = false;
  // Set in the child's environment ("TERM=xterm-256color").
  std::vector<std::string> environment;
  // Told the child's process id as soon as it runs.
  std::function<void(pid_t)> started;
  // When not negative, the user (and the group of the same number) the child
  // runs as, with no other groups: a root test's unprivileged user.
  int user = -1;
};

// The user a root test drops to for what depends on who runs: nobody.
inline constexpr int kUnprivilegedUser = 65534;

// Standard input is /dev/null; standard output and standard error are
// collected. The working directory is directory.
ChildRun RunChild(const std::string& program, const std::string& directory, const ChildOptions& options = {});

}  // namespace zelpor::testing
