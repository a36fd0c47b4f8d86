/*
 * Runs the zelpor binary through RunChild and returns its exit status and outputs; the timed form
 * shares the process id and an ended flag with a watchdog thread.
 */
#include "testing/run_binary.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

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

BinaryRun RunZelporBinaryAtMost(int seconds, const std::string& directory, const std::vector<std::string>& arguments) {
  std::atomic<pid_t> child = 0;
  std::atomic<bool> ended = false;
  std::thread watchdog([&] {
    // With seconds at 30 this is up to 300 naps, cut short once ended is set.
    for (int tenths = 0; tenths < 10 * seconds && !ended; ++tenths)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // child is 0 until started reports, and kill on 0 would signal the test's own process group.
    if (!ended && child > 0) ::kill(child, SIGKILL);
  });
  BinaryRun run = RunZelporBinary(directory, arguments, [&](pid_t pid) { child = pid; });
  ended = true;
  watchdog.join();
  return run;
}

}  // namespace zelpor::testing
