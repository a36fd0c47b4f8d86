/*
 * Forks a child, gives it its session, user, directory and streams, and replaces it with the
 * program, while the parent drains two pipes until both reach end of file and then reaps the
 * child. A refused change of user, a directory that cannot be entered or a failed exec ends the
 * child with 125, 126 or 127, which the caller sees as its exit status.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace zelpor::testing {

ChildRun RunChild(const std::string& program, const std::string& directory, const ChildOptions& options) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (::pipe(err) != 0) throw std::runtime_error("pipe failed");
  // Everything the child needs is built before the fork.
  std::vector<std::string> words = {program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::setsid();
    // Taking a controlling terminal needs a session leader that has none yet, hence setsid first.
    if (options.terminal >= 0) ::ioctl(options.terminal, TIOCSCTTY, 0);
    if (options.user >= 0) {
      const auto id = static_cast<uid_t>(options.user);
      // The groups go first: once setuid has given up root, the other two calls would be refused.
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(125);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(options.output_on_terminal && options.terminal >= 0 ? options.terminal : out[1], 1);
    for (const std::string& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (options.started) options.started(child);
  ChildRun run;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    // Both pipes are watched at once: read one after the other, a child that filled the second
    // would block while the parent waited on the first.
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe goes on alone.
        fds[i].fd = -1;
        --open_pipes;
      } else {
        (i == 0 ? run.standard_output : run.standard_error).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace zelpor::testing
