// How the two tearing methods write what they rewrote: the records of one
// rewrite as one change, so that no message is left half rewritten.
#pragma once

#include <cstdint>

#include "msgbase/message_texts.h"
#include "screen/step_markers.h"

namespace zelpor {

struct TearContext {
  DosFiles& dos;
  MessageTexts& texts;
  StepMarkers& markers;
  Text find;     // Find_String, not empty
  Text replace;  // Replace_String, not empty
};

// The record before the last, then the last record, each as the rewrite
// left it.
void WriteLastTwoRecords(const TearContext& context, std::uint16_t last, const TextBlock& b, const TextBlock& new_b,
                         const TextBlock& t, const TextBlock& new_t);

}  // namespace zelpor
