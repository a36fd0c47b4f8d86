// The ten step markers a run lights and clears as it goes. The status panel
// shows them; the code that does the work sees only this interface, so it
// needs no screen, and a test can record the changes in order. Nothing ever
// reads a marker back.
#pragma once

#include <initializer_list>

namespace zelpor {

enum class PanelMarker {
  kNormal,
  kNormalShifted,
  kComplex,
  kComplexShifted,
  kMethodDone,
  kReading,
  kProcess,
  kReport,
  kReset,
  kCommandDone,
};
inline constexpr int kPanelMarkerCount = 10;

class StepMarkers {
 public:
  virtual ~StepMarkers() = default;
  virtual void LightMarker(PanelMarker marker) = 0;
  virtual void ClearMarker(PanelMarker marker) = 0;

  // Clears each, in the order given.
  void ClearMarkers(std::initializer_list<PanelMarker> markers) {
    for (PanelMarker marker : markers) ClearMarker(marker);
  }
};

}  // namespace zelpor
