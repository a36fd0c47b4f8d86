#include "bench/bench_base.h"

#include <cstdint>
#include <stdexcept>

namespace zelpor::bench {
namespace {

using sample::SplitIntoRecords;
using sample::TestMessage;

const std::string kOrigin = " * Origin: The Dusty Modem BBS, Springfield (1:234/56)\r";

// Message text of exactly length characters before the tear line: lines of
// chatter ending in a lone CR.
std::string Body(std::size_t length, unsigned seed) {
  static const std::string kLine = "Polling the hub at three again; the 2400 line is up. ";
  std::string text = "\x01MSGID: 1:234/56 " + std::to_string(seed) + "\rHello All,\r";
  while (text.size() < length) text += (seed++ % 3 == 0) ? std::string("\r") : kLine;
  text.resize(length);
  return text;
}

std::string Tail() { return std::string(kFind) + "\r" + kOrigin; }

enum class Kind { kNormal, kNormalShifted, kComplex, kComplexShifted, kFailing, kDeleted, kUnmarked, kEmpty };

TestMessage Make(Kind kind, unsigned n) {
  const auto number = static_cast<std::int16_t>(n & 0x7FFF);
  const auto board = static_cast<std::uint8_t>(1 + n % 12);
  const std::string tail = Tail();
  std::string text;
  std::uint8_t attributes = 0x20;
  switch (kind) {
    case Kind::kNormal: text = Body(60 + n % 100, n) + tail; break;  // one record, room for the new tear line
    // The tear line wholly in the second of three records.
    case Kind::kNormalShifted: text = Body(255 + 200 + n % 20, n) + tail; break;
    // The tear line across the boundary of two records.
    case Kind::kComplex: text = Body(245 + n % 8, n) + tail; break;
    // The tear line early in the first record's second half, the origin line across the boundary.
    case Kind::kComplexShifted: text = Body(200 + n % 10, n) + tail; break;
    case Kind::kFailing: text = Body(100 + (n % 3) * 200, n) + "--- Typed offline\r" + kOrigin; break;
    case Kind::kDeleted: text = Body(80, n) + tail; attributes = 0x21; break;
    case Kind::kUnmarked: text = Body(80, n) + tail; attributes = 0x00; break;
    case Kind::kEmpty: return TestMessage{number, 0x00, board, {}, std::uint16_t{0}, std::uint16_t{0}, {}, {}, {}, {}, {}};
  }
  return TestMessage{number, attributes, board, SplitIntoRecords(text), {}, {}, {}, {}, {}, {}, {}};
}

struct Mix {
  Kind kind;
  int count;
};

BenchBase Build(const std::initializer_list<Mix>& mix) {
  BenchBase bench;
  bench.base.Title("The Dusty Modem BBS - Springfield");
  for (int board = 1; board <= 12; ++board) bench.base.Board(board, "Echo area " + std::to_string(board));
  // Interleave the kinds as a real list does, in proportion.
  int total = 0;
  for (const Mix& m : mix) total += m.count;
  std::vector<int> left;
  for (const Mix& m : mix) left.push_back(m.count);
  for (int i = 0; i < total; ++i) {
    std::size_t pick = 0;
    double best = -1;
    for (std::size_t k = 0; k < left.size(); ++k) {
      const double share = static_cast<double>(left[k]) / (mix.begin() + k)->count;
      if (left[k] > 0 && share > best) {
        best = share;
        pick = k;
      }
    }
    --left[pick];
    bench.base.Add(Make((mix.begin() + pick)->kind, static_cast<unsigned>(i)));
  }
  bench.listed = total;
  return bench;
}

}  // namespace

BenchBase SmallBase() {
  return Build({{Kind::kNormal, 120}, {Kind::kNormalShifted, 20}, {Kind::kComplex, 20}, {Kind::kComplexShifted, 15},
                {Kind::kFailing, 10}, {Kind::kDeleted, 8}, {Kind::kUnmarked, 7}});
}

BenchBase LargeBase() { return ScaledBase(65535); }

BenchBase ScaledBase(int listed) {
  // The large mix, in proportion; the rest of the count goes to Normal.
  const auto part = [listed](int of_65535) { return static_cast<int>(static_cast<long>(of_65535) * listed / 65535); };
  const int normal = listed - part(500) - 2 * part(1250) - 2 * part(2000) - part(1535) - part(6000);
  return Build({{Kind::kNormal, normal}, {Kind::kNormalShifted, part(500)}, {Kind::kComplex, part(1250)},
                {Kind::kComplexShifted, part(1250)}, {Kind::kFailing, part(2000)}, {Kind::kDeleted, part(2000)},
                {Kind::kUnmarked, part(1535)}, {Kind::kEmpty, part(6000)}});
}

void WriteBenchBase(const BenchBase& bench, const std::string& directory) {
  if (bench.base.Texts().size() > 65536u * 256u) throw std::logic_error("more text records than the format addresses");
  bench.base.WriteTo(directory + "/bbs");
  sample::WriteFile(directory + "/ZELPOR.CTL",
                    sample::ControlFile({"QuickBBS_Path bbs", std::string("Find_String ") + kFind,
                                         std::string("Replace_String ") + kReplace}));
}

}  // namespace zelpor::bench
