// Whether a file could be written, as the kernel answers for this process,
// asked without writing anything: a file that is there is opened for
// reading and writing and closed; one to be made must be allowed in its
// directory.
#pragma once

#include <string>

#include "host/host.h"

namespace zelpor {

// 0, or the kernel's answer (EACCES, EROFS, ...).
int ProbeWrite(FileSystem& files, const std::string& path, bool exists);

}  // namespace zelpor
