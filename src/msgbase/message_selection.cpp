/*
 * Turns a header's attribute byte into one of three paths by way of its binary digits: BitText
 * finds them in a table built at compile time, DecodeAttributes makes flags of them, and
 * SelectMessage tests two of those.
 */
#include "msgbase/message_selection.h"

namespace zelpor {
namespace {

struct BitTable {
  char text[256][8];
};

// Made by the compiler: a run starts with it.
constexpr BitTable MakeBits() {
  BitTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    // The highest bit goes first, so 0x21 becomes 00100001, which sets flags 3 and 8.
    for (int bit = 0; bit < 8; ++bit) table.text[byte][bit] = (byte & (0x80 >> bit)) != 0 ? '1' : '0';
  }
  return table;
}

constexpr BitTable kBits = MakeBits();

const BitTable& Bits() { return kBits; }

}  // namespace

Text BitText(std::uint8_t byte) { return Text(reinterpret_cast<const std::uint8_t*>(Bits().text[byte]), 8); }

AttributeFlags DecodeAttributes(std::uint8_t byte) {
  AttributeFlags flags;
  const Text bits = BitText(byte);
  for (int i = 1; i <= 8; ++i) flags.flag[static_cast<std::size_t>(i)] = bits.At(i) == '1';
  return flags;
}

Selection SelectMessage(const MessageHeader& header, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kProcess);
  markers.LightMarker(PanelMarker::kReading);
  const AttributeFlags flags = DecodeAttributes(header.message_attributes);
  markers.ClearMarker(PanelMarker::kReading);
  const bool echomail = flags.flag[3];
  const bool deleted = flags.flag[8];
  // Deleted outweighs echomail: 0x20 gives kRewrite, 0x21 gives kDeleted and 0x00 gives kUnmarked.
  if (echomail && !deleted) return Selection::kRewrite;
  if (!deleted) return Selection::kUnmarked;
  return Selection::kDeleted;
}

}  // namespace zelpor
