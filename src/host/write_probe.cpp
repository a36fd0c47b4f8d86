/*
 * Passes on the result of a single FileSystem call, and closes the probe's descriptor only when
 * the open succeeded.
 */
#include "host/write_probe.h"

#include "host/host_path.h"

namespace zelpor {

int ProbeWrite(FileSystem& files, const std::string& path, bool exists) {
  if (!exists) return files.MayCreateIn(DirectoryOfPath(path));
  int probe = -1;
  FileStatus probed;
  const int error = files.Open(path, FileSystem::OpenMode::kReadWrite, &probe, &probed);
  if (error == 0) files.Close(probe);
  return error;
}

}  // namespace zelpor
