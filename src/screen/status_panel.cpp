/*
 * Draws the panel once and afterwards recolours single marker cells. One table gives each marker
 * its place, both when its row is drawn and when it is lit or cleared, so the two cannot drift
 * apart. Call DrawPanel first: lighting a marker writes only its square, without label or frame.
 * On a screen nobody sees, the panel methods return without writing.
 */
#include "screen/status_panel.h"

namespace zelpor {
namespace {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kLightCyan = 11;

// Indexed by the value of PanelMarker, so the rows must keep the order of its enumerators, or a
// step would light another step's square.
constexpr MarkerPlace kPlaces[kPanelMarkerCount] = {
    {23, 15, "Normal"}, {23, 16, "- Shifted"}, {23, 17, "Complex"}, {23, 18, "- Shifted"},
    {23, 20, "Done"},   {47, 15, "Reading"},   {47, 16, "Process"}, {47, 17, "Report"},
    {47, 18, "Reset"},  {47, 20, "Done"},
};

void DrawMarkerRow(TextScreen& screen, PanelMarker marker) {
  const MarkerPlace place = PlaceOf(marker);
  // The label begins three columns after the square: Reading has its square in column 47 and its
  // text from column 50.
  String80 row;
  row.Append(kMarkerCharacter);
  row.Append(Text("  "));
  row.Append(Text(place.label));
  screen.WriteCells(place.column, place.row, MakeAttribute(kBlack, kLightGrey), row);
}

void SetMarker(TextScreen& screen, PanelMarker marker, std::uint8_t attribute) {
  const MarkerPlace place = PlaceOf(marker);
  screen.WriteCell(place.column, place.row, attribute, kMarkerCharacter);
}

}  // namespace

// Both bars start at column 15 and span the frame to column 65, so each string has to stay 51
// characters long.
const char kPanelTitle[] = "                  Zelpor v1.07/t                   ";
const char kPanelBottomLine[] = "   Tear lines rewritten in place, QuickBBS bases   ";

MarkerPlace PlaceOf(PanelMarker marker) { return kPlaces[static_cast<int>(marker)]; }

void StatusPanel::DrawPanel() {
  if (!screen_.Seen()) return;
  screen_.ClearScreen();
  screen_.FillBlockWithChar(14, 11, 16, 23, kLightCyan, kBlack, 222);
  screen_.FillBlockWithChar(64, 11, 66, 23, kLightCyan, kBlack, 221);
  // Drawn after the two side blocks, the frame covers their inner columns and leaves columns 14
  // and 66 showing as edges.
  screen_.DrawFilledFrame(15, 12, 65, 23, kBlack, kLightGrey, 0);
  screen_.WriteCells(15, 11, MakeAttribute(kLightGrey, kBlue), Text(kPanelTitle));
  screen_.WriteCells(15, 23, MakeAttribute(kLightGrey, kBlue), Text(kPanelBottomLine));
  screen_.WriteCells(21, 13, MakeAttribute(kBlack, kLightGrey), Text("Tearing Method"));
  for (PanelMarker marker : {PanelMarker::kNormal, PanelMarker::kNormalShifted, PanelMarker::kComplex,
                             PanelMarker::kComplexShifted, PanelMarker::kMethodDone})
    DrawMarkerRow(screen_, marker);
  screen_.WriteCells(45, 13, MakeAttribute(kBlack, kLightGrey), Text("Command Line"));
  for (PanelMarker marker : {PanelMarker::kReading, PanelMarker::kProcess, PanelMarker::kReport, PanelMarker::kReset,
                             PanelMarker::kCommandDone})
    DrawMarkerRow(screen_, marker);
}

void StatusPanel::LightMarker(PanelMarker marker) {
  // Colour 12 on light grey is the attribute byte 0x7C, the value of kMarkerLit.
  if (screen_.Seen()) SetMarker(screen_, marker, MakeAttribute(12, kLightGrey));
}

void StatusPanel::ClearMarker(PanelMarker marker) {
  if (screen_.Seen()) SetMarker(screen_, marker, MakeAttribute(kBlack, kLightGrey));
}

void StatusPanel::FinishPanel() {
  if (!screen_.Seen()) return;
  ClearMarkers({PanelMarker::kNormal, PanelMarker::kNormalShifted, PanelMarker::kComplex, PanelMarker::kComplexShifted});
  LightMarker(PanelMarker::kMethodDone);
  ClearMarkers({PanelMarker::kReading, PanelMarker::kProcess, PanelMarker::kReport, PanelMarker::kReset});
  LightMarker(PanelMarker::kCommandDone);
  screen_.MoveCursor(1, kRowAfterTheRun);
  screen_.RestoreCursor();
}

}  // namespace zelpor
