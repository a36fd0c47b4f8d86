#include "text/bounded_string.h"

#include <string_view>

namespace zelpor {

String255 Concat(Text left, Text right) {
  String255 result(left);
  result.Append(right);
  return result;
}

std::int16_t Find(Text pattern, Text text) {
  const int p = pattern.Length();
  const int l = text.Length();
  if (l == 0 || p > l) return 0;
  if (p == 0) return 1;
  // One library search, which skips to each candidate first character,
  // instead of a compare at every position.
  const std::string_view haystack(reinterpret_cast<const char*>(text.Data()), static_cast<std::size_t>(l));
  const std::string_view needle(reinterpret_cast<const char*>(pattern.Data()), static_cast<std::size_t>(p));
  const std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<std::int16_t>(at + 1);
}

String255 Slice(Text text, std::int16_t index, std::int16_t count) {
  String255 result;
  const int first = index < 1 ? 1 : index;
  const int wanted = count < 0 ? 0 : count;
  if (first > text.Length()) return result;
  int last = first + wanted - 1;
  if (last > text.Length()) last = text.Length();
  if (last >= first) result.Assign(Text(text.Data() + first - 1, last - first + 1));
  return result;
}

}  // namespace zelpor
