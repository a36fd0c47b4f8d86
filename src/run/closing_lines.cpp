#include "run/closing_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/cp437.h"

namespace zelpor {

namespace {

// The last CR or LF before end, or npos: sixteen bytes looked at a time
// where the processor can.
std::size_t LastLineByteBefore(std::string_view text, std::size_t end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end >= 16; end -= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end - 16));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
    if (found != 0) return end - 16 + static_cast<std::size_t>(31 - std::countl_zero(static_cast<std::uint32_t>(found)));
  }
#endif
  while (end > 0) {
    --end;
    if (text[end] == '\r' || text[end] == '\n') return end;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> ClosingLineViews(std::string_view text, std::size_t count) {
  // A CR ends a line, with an LF after it; so does an LF alone, as a reader
  // on Linux sees it. Whether a byte ends a line shows from it and the byte
  // before, so the lines are found from the end back, as far as the last
  // count of them reach.
  const auto ends_line = [&](std::size_t at) {
    return text[at] == '\r' || (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'));
  };
  // The next line begins after the end, and after the LF of a CR's end.
  const auto begins_after = [&](std::size_t end) {
    const std::size_t begin = end + 1;
    return text[end] == '\r' && begin < text.size() && text[begin] == '\n' ? begin + 1 : begin;
  };
  std::vector<std::string_view> lines;  // the last first
  lines.reserve(count);
  std::size_t line_end = text.size();
  bool found_end = false;
  for (std::size_t at = text.size(); lines.size() < count;) {
    at = LastLineByteBefore(text, at);
    if (at == std::string_view::npos) break;
    if (!ends_line(at)) continue;
    const std::size_t begin = begins_after(at);
    // A last empty line is not counted.
    if (found_end || begin < line_end) lines.push_back(text.substr(begin, line_end - begin));
    found_end = true;
    line_end = at;
  }
  // The text's first line, when the lines reach back to it.
  if (lines.size() < count && (found_end || !text.empty())) lines.push_back(text.substr(0, line_end));
  std::reverse(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> ClosingLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  for (const std::string_view line : ClosingLineViews(text, count)) lines.emplace_back(line);
  return lines;
}

void AppendClosingLines(std::string* out, std::string_view text, std::size_t count, bool utf8) {
  for (const std::string_view line : ClosingLineViews(text, count)) {
    *out += "    | ";
    AppendCp437ForPerson(out, line, utf8);
    *out += '\n';
  }
}

void AppendBeforeAndAfter(std::string* out, std::string_view old_text, std::string_view new_text, bool utf8) {
  *out += "  before:\n";
  AppendClosingLines(out, old_text, 4, utf8);
  *out += "  after:\n";
  AppendClosingLines(out, new_text, 4, utf8);
}

std::string BeforeAndAfter(const std::string& old_text, const std::string& new_text, bool utf8) {
  std::string shown;
  AppendBeforeAndAfter(&shown, old_text, new_text, utf8);
  return shown;
}

}  // namespace zelpor
