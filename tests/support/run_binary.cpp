/*
 * Runs the Zelpor binary as a child process in a given directory and collects its exit status and
 * both output streams. The child gets an empty standard input and a session of its own; the parent
 * reads until both pipes end, and only then waits for it.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace zelpor::testing {

BinaryRun RunZelporBinary(const std::string& directory, const std::vector<std::string>& arguments,
                          const std::function<void(pid_t)>& started) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::setsid();
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    std::vector<char*> argv;
    std::string program = ZELPOR_BINARY;
    argv.push_back(program.data());
    // execv takes pointers to writable characters, so the arguments are copied; the copies must
    // live until the call.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (started) started(child);
  BinaryRun run;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_pipes = 2;
  // Both pipes are drained together, since a child blocked on one full pipe would never finish the
  // other.
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe is not reported again.
        fds[i].fd = -1;
        --open_pipes;
      } else {
        (i == 0 ? run.standard_output : run.standard_error).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives 128 plus its number, so SIGKILL (9) becomes 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace zelpor::testing
