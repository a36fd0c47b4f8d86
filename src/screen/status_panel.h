// The status panel in the middle of the 80x25 screen: a title bar, a bottom
// bar and two columns of step markers. The screen is the panel's only record
// of its markers; nothing reads them back.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "screen/text_screen.h"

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

class StatusPanel {
 public:
  explicit StatusPanel(TextScreen& screen) : screen_(screen) {}

  // Clears the screen and draws the whole panel, every marker unlit.
  void DrawPanel();
  // Each touches the marker's one cell, never its label.
  void LightMarker(PanelMarker marker);
  void ClearMarker(PanelMarker marker);
  // Clears each, in the order given.
  void ClearMarkers(std::initializer_list<PanelMarker> markers) {
    for (PanelMarker marker : markers) ClearMarker(marker);
  }
  // Only the two Done markers stay lit; the cursor is shown at column 1 of
  // row 24, under the panel.
  void FinishPanel();

  TextScreen& screen() { return screen_; }

 private:
  TextScreen& screen_;
};

}  // namespace zelpor
