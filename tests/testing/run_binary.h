// Runs the real zelpor binary in a directory, with no terminal: the child gets
// a session of its own, so it has no controlling terminal, as under cron.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zelpor::testing {

struct BinaryRun {
  int exit_status = -1;
  std::string standard_output;
  std::string standard_error;
};

// started, when given, is told the child's process id as soon as it runs.
BinaryRun RunZelporBinary(const std::string& directory, const std::vector<std::string>& arguments = {},
                          const std::function<void(pid_t)>& started = nullptr, int user = -1);

// The same, for a run that might never end: killed (status 137) when it
// has not ended after that many seconds.
BinaryRun RunZelporBinaryAtMost(int seconds, const std::string& directory, const std::vector<std::string>& arguments);

}  // namespace zelpor::testing
