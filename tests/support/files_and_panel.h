// A scratch directory reached through the fake host, the DOS file layer over
// it, and a panel on a display in memory whose marker changes can be recorded.
#pragma once

#include <gtest/gtest.h>

#include "screen/marker_recorder.h"
#include "screen/status_panel.h"
#include "support/dos_files.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace zelpor::testing {

class FilesAndPanelTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};
  DisplayMemory display;
  MarkerRecorder recorder;
  TextScreen screen{display};
  StatusPanel panel{screen};

  void RecordMarkers() { display.SetObserver(&recorder); }
};

}  // namespace zelpor::testing
