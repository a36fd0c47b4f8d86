// A scratch directory reached through the fake host, the DOS file layer over
// it, and step markers that keep every change in order.
#pragma once

#include <gtest/gtest.h>

#include "dos/dos_files.h"
#include "testing/fake_host.h"
#include "testing/marker_log.h"
#include "testing/temp_dir.h"

namespace zelpor::testing {

class FilesAndMarkersTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};
  MarkerLog markers;
};

}  // namespace zelpor::testing
