// The step markers with no screen behind them: every light and clear is kept
// in order. Lighting a lit marker shows as a change too.
#pragma once

#include <string>
#include <vector>

#include "screen/step_markers.h"
#include "testing/marker_changes.h"

namespace zelpor::testing {

class MarkerLog : public StepMarkers, public MarkerChanges {
 public:
  void LightMarker(PanelMarker marker) override { Add(marker, true); }
  void ClearMarker(PanelMarker marker) override { Add(marker, false); }
};

}  // namespace zelpor::testing
