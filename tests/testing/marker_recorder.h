// Records, in order, every store of a marker cell's attribute into display
// memory: how a test of a whole run sees which marker changed when, through
// the screen the sysop sees. Lighting a lit marker shows as a change too.
#pragma once

#include <string>
#include <vector>

#include "screen/display_memory.h"
#include "screen/status_panel.h"
#include "testing/marker_changes.h"

namespace zelpor::testing {

class MarkerRecorder : public DisplayObserver, public MarkerChanges {
 public:
  void OnStore(int offset, std::uint8_t value) override;
};

}  // namespace zelpor::testing
