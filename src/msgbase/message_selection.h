// Which path a listed message takes, decided from its header alone.
#pragma once

#include <array>
#include <cstdint>

#include "msgbase/message_header.h"
#include "screen/step_markers.h"
#include "text/bounded_string.h"

namespace zelpor {

// Flags 1 to 8 of an attribute byte; flag i holds bit 8 - i. Flag 3 is bit 5,
// outgoing echomail not yet exported; flag 8 is bit 0, deleted.
struct AttributeFlags {
  std::array<bool, 9> flag{};  // index 0 unused
};

enum class Selection { kRewrite, kUnmarked, kDeleted };

// The byte in base 2, most significant bit first.
Text BitText(std::uint8_t byte);
AttributeFlags DecodeAttributes(std::uint8_t byte);

// Lights Process and Reading while the attribute byte is decoded.
Selection SelectMessage(const MessageHeader& header, StepMarkers& markers);

}  // namespace zelpor
