/*
 * Turns stores into display memory back into marker changes, and marker changes into the short
 * text tests compare. OnStore checks the offset against each marker's place and keeps a match
 * through Add.
 */
#include "testing/marker_recorder.h"

namespace zelpor::testing {

const char* MarkerName(PanelMarker marker) {
  switch (marker) {
    case PanelMarker::kNormal: return "Normal";
    case PanelMarker::kNormalShifted: return "Normal-Shifted";
    case PanelMarker::kComplex: return "Complex";
    case PanelMarker::kComplexShifted: return "Complex-Shifted";
    case PanelMarker::kMethodDone: return "Method-Done";
    case PanelMarker::kReading: return "Reading";
    case PanelMarker::kProcess: return "Process";
    case PanelMarker::kReport: return "Report";
    case PanelMarker::kReset: return "Reset";
    case PanelMarker::kCommandDone: return "Command-Done";
  }
  return "?";
}

std::string DescribeChanges(const std::vector<MarkerChange>& changes) {
  std::string text;
  for (const MarkerChange& change : changes) {
    if (!text.empty()) text += ' ';
    text += change.lit ? '+' : '-';
    text += MarkerName(change.marker);
  }
  return text;
}

void MarkerRecorder::OnStore(int offset, std::uint8_t value) {
  for (int i = 0; i < kPanelMarkerCount; ++i) {
    const auto marker = static_cast<PanelMarker>(i);
    const MarkerPlace place = PlaceOf(marker);
    // A cell's attribute byte follows its character byte, hence the + 1; a store of a character
    // matches no marker.
    if (offset != DisplayMemory::CellOffset(place.column, place.row) + 1) continue;
    // Values other than the two marker attributes, as when the cell is painted otherwise, record
    // nothing.
    if (value == kMarkerLit || value == kMarkerUnlit) Add(marker, value == kMarkerLit);
  }
}

}  // namespace zelpor::testing
