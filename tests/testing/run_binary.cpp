/*
 * Runs the binary that ZELPOR_BINARY names through RunChild, handing on the arguments, callback
 * and user, and returns its exit status and both output streams.
 */
#include "testing/run_binary.h"

#include "testing/child_process.h"

namespace zelpor::testing {

BinaryRun RunZelporBinary(const std::string& directory, const std::vector<std::string>& arguments,
                          const std::function<void(pid_t)>& started, int user) {
  ChildOptions options;
  options.arguments = arguments;
  options.started = started;
  options.user = user;
  const ChildRun child = RunChild(ZELPOR_BINARY, directory, options);
  return BinaryRun{child.exit_status, child.standard_output, child.standard_error};
}

}  // namespace zelpor::testing
