// The step markers with no screen behind them: every light and clear is kept
// in order. Lighting a lit marker shows as a change too.
#pragma once

#include <string>
#include <vector>

#include "support/step_markers.h"
#include "testing/marker_changes.h"

namespace zelpor::testing {

class MarkerLog : public StepMarkers {
 public:
  void LightMarker(PanelMarker marker) override { changes_.push_back({marker, true}); }
  void ClearMarker(PanelMarker marker) override { changes_.push_back({marker, false}); }

  const std::vector<MarkerChange>& changes() const { return changes_; }
  void Clear() { changes_.clear(); }
  std::string Describe() const { return DescribeChanges(changes_); }

 private:
  std::vector<MarkerChange> changes_;
};

}  // namespace zelpor::testing
