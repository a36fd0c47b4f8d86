/*
 * Rewrites a configured text that begins in the record before the last, at position 128 or later.
 * It reads both records, looks for the text across their boundary, builds the new pair in copies
 * and writes them together.
 */
#include "tear/tear_complex.h"

#include "msgbase/message_base.h"
#include "tear/tear_rules.h"

namespace zelpor {

RewriteOutcome TearComplex(const MessageHeader& header, const TearContext& context) {
  StepMarkers& markers = context.markers;
  markers.LightMarker(PanelMarker::kProcess);
  markers.LightMarker(PanelMarker::kReading);
  markers.LightMarker(PanelMarker::kComplex);
  RewriteOutcome outcome;
  // The steps run in a lambda so that its early returns still reach ClearMarkers below.
  [&] {
    if (header.block_count < 2 || !TextRecordsFitRecordNumbers(header)) return;
    const std::uint16_t last = LastBlock(header);
    // Cannot wrap below 0: the check above leaves at least two records with valid numbers, so last
    // is 1 or more.
    const auto before_last = static_cast<std::uint16_t>(last - 1);
    TextBlock b;
    TextBlock t;
    context.texts.ReadRecord(before_last, b);
    context.texts.ReadRecord(last, t);
    const int k = FindAcrossBoundary(b, t, context.find);
    if (k == 0) return;
    markers.LightMarker(PanelMarker::kComplexShifted);
    TextBlock new_b = b;
    TextBlock new_t = t;
    bool shifted = false;
    if (!RewriteAcrossBoundary(b, t, context.find, context.replace, k, new_b, new_t, shifted).fits) return;
    WriteLastTwoRecords(context, last, b, new_b, t, new_t);
    outcome.done = true;
    outcome.shifted = shifted;
  }();
  markers.ClearMarkers({PanelMarker::kNormal, PanelMarker::kNormalShifted, PanelMarker::kComplex,
                      PanelMarker::kComplexShifted, PanelMarker::kReading, PanelMarker::kProcess});
  return outcome;
}

}  // namespace zelpor
