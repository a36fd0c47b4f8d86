/*
 * Runs the program on the words after its name and returns its status.
 */
#include <string>
#include <vector>

#include "host/host.h"
#include "run/program.h"

int main(int argc, char** argv) {
  zelpor::PosixHost::InstallBreakHandlers();
  zelpor::PosixHost host;
  return zelpor::RunZelpor(host, std::vector<std::string>(argv + 1, argv + argc));
}
