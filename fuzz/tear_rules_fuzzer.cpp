// The two rewrites on record values: any B, T, Find_String and
// Replace_String. A result not written leaves both records as they were; a
// result written replaces exactly the configured text (the boundary rewrite
// also drops what stood between it and the origin line), keeps the bytes
// after each new length, and never holds more than 255 characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "tear/tear_rules.h"

using namespace zelpor;

namespace {

std::string Of(const TextBlock& block) { return block.ToString(); }

// The storage of a record, as its 256 bytes.
std::string Stored(const TextBlock& block) { return std::string(reinterpret_cast<const char*>(block.Storage()), 256); }

bool KeepsBytesAfterLength(const TextBlock& before, const TextBlock& after) {
  const std::string a = Stored(before);
  const std::string b = Stored(after);
  const std::size_t from = 1 + static_cast<std::size_t>(after.Length());
  return a.compare(from, 256 - from, b, from, 256 - from) == 0;
}

std::string ReplaceFirst(std::string text, const std::string& f, const std::string& r) {
  const std::size_t at = text.find(f);
  if (at != std::string::npos) text.replace(at, f.size(), r);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  const std::size_t f_length = 1 + in.Byte() % 80;
  const std::size_t r_length = 1 + in.Byte() % 80;
  const std::size_t b_length = in.Byte();
  const std::size_t t_length = in.Byte();
  const std::string f = in.Bytes(f_length);
  const std::string r = in.Bytes(r_length);
  if (f.empty() || r.empty()) return 0;
  // Whatever the storage held before: the rest of the input, repeated.
  TextBlock b;
  TextBlock t;
  for (int i = 0; i < 256; ++i) {
    b.Storage()[i] = in.Byte();
    t.Storage()[i] = in.Byte();
  }
  b.Storage()[0] = static_cast<std::uint8_t>(b_length);
  t.Storage()[0] = static_cast<std::uint8_t>(t_length);
  const std::string bt = Of(b) + Of(t);

  {
    TextBlock new_t = t;
    const RuleResult result = RewriteInLastRecord(t, Text(f), Text(r), new_t);
    ZELPOR_FUZZ_CHECK(result.found == (Of(t).find(f) != std::string::npos));
    if (result.fits) {
      ZELPOR_FUZZ_CHECK(Of(new_t) == ReplaceFirst(Of(t), f, r));
      ZELPOR_FUZZ_CHECK(KeepsBytesAfterLength(t, new_t));
    } else {
      ZELPOR_FUZZ_CHECK(Stored(new_t) == Stored(t));
    }
  }
  {
    TextBlock new_b = b;
    TextBlock new_t = t;
    const RuleResult result = RewriteFromRecordBefore(b, t, Text(f), Text(r), new_b, new_t);
    if (result.fits) {
      ZELPOR_FUZZ_CHECK(Of(new_b) + Of(new_t) == ReplaceFirst(Of(b), f, r) + Of(t));
      ZELPOR_FUZZ_CHECK(KeepsBytesAfterLength(b, new_b) && KeepsBytesAfterLength(t, new_t));
    } else {
      ZELPOR_FUZZ_CHECK(Stored(new_b) == Stored(b) && Stored(new_t) == Stored(t));
    }
  }
  if (const int k = FindAcrossBoundary(b, t, Text(f)); k > 0) {
    const std::size_t start = static_cast<std::size_t>(k - 1);
    ZELPOR_FUZZ_CHECK(k >= 128 && start < Of(b).size() && bt.compare(start, f.size(), f) == 0);
    TextBlock new_b = b;
    TextBlock new_t = t;
    bool shifted = false;
    const RuleResult result = RewriteAcrossBoundary(b, t, Text(f), Text(r), k, new_b, new_t, shifted);
    if (result.fits) {
      const std::string rest = bt.substr(start + f.size());
      ZELPOR_FUZZ_CHECK(Of(new_b) == bt.substr(0, start));
      ZELPOR_FUZZ_CHECK(Of(new_t).compare(0, r.size(), r) == 0);
      const std::string kept = Of(new_t).substr(r.size());
      if (shifted) {
        ZELPOR_FUZZ_CHECK(kept == rest);
      } else {
        ZELPOR_FUZZ_CHECK(rest.size() >= kept.size() && rest.compare(rest.size() - kept.size(), kept.size(), kept) == 0);
      }
      ZELPOR_FUZZ_CHECK(KeepsBytesAfterLength(b, new_b) && KeepsBytesAfterLength(t, new_t));
    } else {
      ZELPOR_FUZZ_CHECK(Stored(new_b) == Stored(b) && Stored(new_t) == Stored(t));
    }
  }
  return 0;
}
