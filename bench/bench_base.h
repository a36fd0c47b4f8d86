// The benchmark bases, generated: a realistic mix of outcomes, mostly
// rewrites of every method, some deleted and unmarked, some failing.
//
//   small: 200 listed messages, the list size a board used to keep;
//   large: 65535 listed messages over 65035 of the 65536 text records
//          MSGTXT.BBS can address (16 MiB);
//   and the large base's mix at 2000 and 20000 listed messages.
#pragma once

#include <string>

#include "sample/base_builder.h"

namespace zelpor::bench {

inline constexpr char kFind[] = "--- QuickBBS 2.76";
inline constexpr char kReplace[] = "--- QuickBBS 2.76 * Zelpor 1.07/t";

struct BenchBase {
  sample::BaseBuilder base;
  int listed = 0;
};

BenchBase SmallBase();
BenchBase LargeBase();
// The large base's mix over fewer listed messages, each one distinct.
BenchBase ScaledBase(int listed);

// Writes the base into directory/bbs with its ZELPOR.CTL in directory.
void WriteBenchBase(const BenchBase& base, const std::string& directory);

}  // namespace zelpor::bench
