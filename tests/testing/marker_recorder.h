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

class MarkerRecorder : public DisplayObserver {
 public:
  void OnStore(int offset, std::uint8_t value) override;

  const std::vector<MarkerChange>& changes() const { return changes_; }
  void Clear() { changes_.clear(); }
  std::string Describe() const { return DescribeChanges(changes_); }

 private:
  std::vector<MarkerChange> changes_;
};

}  // namespace zelpor::testing
