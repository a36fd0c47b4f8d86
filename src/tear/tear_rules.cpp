/*
 * Builds the new last record, and where needed a new record before it, from slices of the old ones
 * around the configured text. Each rewrite finds its cut, checks the joined length against 255 and
 * only then assigns, so a refused result leaves the caller's copies alone. The boundary rewrite
 * relies on the position that FindAcrossBoundary returns.
 */
#include "tear/tear_rules.h"

namespace zelpor {
namespace {

constexpr int kRecordText = 255;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

// Characters first .. last (from 1) of a text; empty when first > last.
Text Part(Text text, int first, int last) {
  if (first < 1) first = 1;
  if (last > text.Length()) last = text.Length();
  if (first > last) return Text(text.Data(), 0);
  return Text(text.Data() + first - 1, last - first + 1);
}

// Joins up to three parts into a record's new text. The caller has checked
// that they fit.
void Build(TextBlock& record, Text a, Text b, Text c = Text()) {
  // Gathering the parts here first lets a part point into the record that is being assigned.
  std::uint8_t text[kRecordText];
  int length = 0;
  for (Text part : {a, b, c}) {
    for (int i = 1; i <= part.Length(); ++i) text[length++] = part.At(i);
  }
  record.Assign(Text(text, length));
}

}  // namespace

RuleResult RewriteInLastRecord(const TextBlock& t, Text f, Text r, TextBlock& new_t) {
  const int p = Find(f, t);
  if (p == 0) return {};
  if (t.Length() - f.Length() + r.Length() > kRecordText) return {true, false};
  Build(new_t, Part(t, 1, p - 1), r, Part(t, p + f.Length(), t.Length()));
  return {true, true};
}

RuleResult RewriteFromRecordBefore(const TextBlock& b, const TextBlock& t, Text f, Text r, TextBlock& new_b,
                                   TextBlock& new_t) {
  const int p = Find(f, b);
  if (p == 0) return {};
  const Text moved = Part(b, p + f.Length(), b.Length());
  if (r.Length() + moved.Length() + t.Length() > kRecordText) return {true, false};
  Build(new_t, r, moved, t);
  Build(new_b, Part(b, 1, p - 1), Text());
  return {true, true};
}

int FindAcrossBoundary(const TextBlock& b, const TextBlock& t, Text f) {
  const String255 window = Concat(Slice(b, 128, 255), Slice(t, 1, 128));
  // How many window characters come from B: 128 for a full record, 0 below 128 characters. A match
  // beyond them begins in T.
  const int taken_from_b = b.Length() >= 128 ? b.Length() - 127 : 0;
  const int position = Find(f, window);
  if (position == 0 || position > taken_from_b) return 0;
  // Window position 1 is position 128 of B, so a match at 124 means 251.
  return position + 127;
}

RuleResult RewriteAcrossBoundary(const TextBlock& b, const TextBlock& t, Text f, Text r, int k, TextBlock& new_b,
                                 TextBlock& new_t, bool& shifted) {
  const Text rest = Part(b, k + f.Length(), b.Length());
  // The characters of F that ran on into the last record, if any.
  const int run_on = k + f.Length() - 1 > b.Length() ? k + f.Length() - 1 - b.Length() : 0;
  const Text after = Part(t, run_on + 1, t.Length());
  // The text that follows F in the message is rest, then after.
  const int origin = Find(Text(kOriginAnchor), t);
  shifted = origin == 0;
  Text kept_rest = rest;
  Text kept_after = after;
  if (!shifted) {
    // Positions here count through rest and then after. An anchor that begins inside F's own
    // run-on leaves nothing to skip, hence 1.
    int from = rest.Length() + (origin > run_on ? origin - run_on : 1);
    auto at = [&](int i) { return i <= rest.Length() ? rest.At(i) : after.At(i - rest.Length()); };
    while (from > 1 && at(from - 1) == ' ') --from;
    if (from > 1 && at(from - 1) == kLf) --from;
    if (from > 1 && at(from - 1) == kCr) --from;
    kept_rest = Part(rest, from, rest.Length());
    // When the cut lies in rest, the first position is below 1 and Part raises it to 1, keeping
    // all of after.
    kept_after = Part(after, from - rest.Length(), after.Length());
  }
  if (r.Length() + kept_rest.Length() + kept_after.Length() > kRecordText) return {true, false};
  Build(new_t, r, kept_rest, kept_after);
  Build(new_b, Part(b, 1, k - 1), Text());
  return {true, true};
}

}  // namespace zelpor
