/*
 * Joins, searches and cuts bounded strings with positions that count from 1, where 0 from Find
 * means not found.
 */
#include "support/bounded_string.h"

namespace zelpor {

String255 Concat(Text left, Text right) {
  String255 result(left);
  result.Append(right);
  return result;
}

std::int16_t Find(Text pattern, Text text) {
  const int p = pattern.Length();
  const int l = text.Length();
  // An empty text is tested first, so even an empty pattern is not found in it.
  if (l == 0 || p > l) return 0;
  if (p == 0) return 1;
  for (int start = 1; start <= l - p + 1; ++start) {
    if (std::memcmp(text.Data() + start - 1, pattern.Data(), static_cast<std::size_t>(p)) == 0)
      return static_cast<std::int16_t>(start);
  }
  return 0;
}

String255 Slice(Text text, std::int16_t index, std::int16_t count) {
  String255 result;
  // An index below 1 moves to 1 without shortening the count, while the end is cut to the text: 4
  // characters from position 5 of ABCDEF give EF.
  const int first = index < 1 ? 1 : index;
  const int wanted = count < 0 ? 0 : count;
  if (first > text.Length()) return result;
  int last = first + wanted - 1;
  if (last > text.Length()) last = text.Length();
  if (last >= first) result.Assign(Text(text.Data() + first - 1, last - first + 1));
  return result;
}

}  // namespace zelpor
