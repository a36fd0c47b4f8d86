#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/host.h"

// The POSIX host's look at processes: a lock holder's name and user, as
// /proc and /etc/passwd give them, and the run's own user.
namespace zelpor {

std::string PosixHost::ProcessName(long process) {
  if (process <= 0) return {};
  FILE* comm = std::fopen(("/proc/" + std::to_string(process) + "/comm").c_str(), "r");
  if (comm == nullptr) return {};
  char name[64] = {};
  const bool read = std::fgets(name, sizeof name, comm) != nullptr;
  std::fclose(comm);
  if (!read) return {};
  // Any process may name itself as it likes: nothing a terminal would act
  // on is passed through.
  std::string shown(name);
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return shown;
}

std::string PosixHost::ProcessUser(long process) {
  if (process <= 0) return {};
  struct stat st;
  if (::stat(("/proc/" + std::to_string(process)).c_str(), &st) != 0) return {};
  // By the name /etc/passwd gives the number (the run names no user through
  // other services of the system), else by the number.
  const std::string number = std::to_string(st.st_uid);
  FILE* users = std::fopen("/etc/passwd", "r");
  if (users == nullptr) return number;
  char line[512];
  std::string name;
  while (name.empty() && std::fgets(line, sizeof line, users) != nullptr) {
    const std::string_view entry(line);
    const std::size_t first = entry.find(':');
    const std::size_t second = first == std::string_view::npos ? first : entry.find(':', first + 1);
    const std::size_t third = second == std::string_view::npos ? second : entry.find(':', second + 1);
    if (third == std::string_view::npos || entry.substr(second + 1, third - second - 1) != number) continue;
    name = std::string(entry.substr(0, first));
  }
  std::fclose(users);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return name.empty() ? number : name;
}

unsigned PosixHost::EffectiveUser() { return ::geteuid(); }

}  // namespace zelpor
