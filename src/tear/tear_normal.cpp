/*
 * Replaces the configured text in a message's last record or, failing that, takes it from the
 * record before and moves what followed it into the last one. Changes are built in copies and
 * written only when they fit, so an early return leaves the file as it was.
 */
#include "tear/tear_normal.h"

#include "msgbase/message_base.h"
#include "tear/tear_rules.h"

namespace zelpor {

RewriteOutcome TearNormal(const MessageHeader& header, const TearContext& context) {
  StepMarkers& markers = context.markers;
  markers.LightMarker(PanelMarker::kProcess);
  markers.LightMarker(PanelMarker::kNormal);
  RewriteOutcome outcome;
  // For a message without records this value goes unused, because the check below returns first.
  const std::uint16_t last = LastBlock(header);
  [&] {
    if (header.block_count == 0 || !TextRecordsFitRecordNumbers(header)) return;
    TextBlock t;
    context.texts.ReadRecord(last, t);
    TextBlock new_t = t;
    const RuleResult normal = RewriteInLastRecord(t, context.find, context.replace, new_t);
    if (normal.found) {
      // A result too long for the record is left alone, and so is the record before it.
      if (!normal.fits) return;
      const RecordChange change{last, &t, &new_t};
      context.texts.WriteChanges(&change, 1);
      outcome.done = true;
      return;
    }
    // With two records, a text in the first is left to TearComplex, which finds it from position
    // 128 on.
    if (header.block_count < 3) return;
    const auto before_last = static_cast<std::uint16_t>(last - 1);
    TextBlock b;
    context.texts.ReadRecord(before_last, b);
    markers.LightMarker(PanelMarker::kReading);
    if (Find(context.find, b) == 0) return;
    markers.LightMarker(PanelMarker::kNormalShifted);
    context.texts.ReadRecord(last, t);
    TextBlock new_b = b;
    new_t = t;
    if (!RewriteFromRecordBefore(b, t, context.find, context.replace, new_b, new_t).fits) return;
    WriteLastTwoRecords(context, last, b, new_b, t, new_t);
    outcome.done = true;
    outcome.shifted = true;
  }();
  markers.ClearMarkers(
      {PanelMarker::kNormalShifted, PanelMarker::kReading, PanelMarker::kProcess, PanelMarker::kNormal});
  return outcome;
}

}  // namespace zelpor
