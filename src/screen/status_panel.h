// The status panel in the middle of the 80x25 screen: a title bar, a bottom
// bar and two columns of step markers. The screen is the panel's only record
// of its markers; nothing reads them back, and nothing is drawn on a screen
// that nobody sees (a run from cron).
#pragma once

#include <cstdint>

#include "screen/step_markers.h"
#include "screen/text_screen.h"

namespace zelpor {

struct MarkerPlace {
  int column;
  int row;
  const char* label;
};
MarkerPlace PlaceOf(PanelMarker marker);

inline constexpr std::uint8_t kMarkerCharacter = 254;
inline constexpr std::uint8_t kMarkerUnlit = 0x70;  // black on light grey
inline constexpr std::uint8_t kMarkerLit = 0x7C;    // light red on light grey

extern const char kPanelTitle[];
extern const char kPanelBottomLine[];

class StatusPanel : public StepMarkers {
 public:
  explicit StatusPanel(TextScreen& screen) : screen_(screen) {}

  // Clears the screen and draws the whole panel, every marker unlit.
  void DrawPanel();
  // Each touches the marker's one cell, never its label.
  void LightMarker(PanelMarker marker) override;
  void ClearMarker(PanelMarker marker) override;
  // Only the two Done markers stay lit; the cursor is shown at column 1 of
  // row 24, under the panel.
  void FinishPanel();

 private:
  TextScreen& screen_;
};

}  // namespace zelpor
