// The sample message base: a small QuickBBS base with a dozen messages that
// look like real echomail (lines ending in a lone CR, a tear line, an origin
// line), placed so that each of the seven outcomes of a run occurs.
#pragma once

#include <string>
#include <vector>

#include "sample/base_builder.h"

namespace zelpor::sample {

inline constexpr char kSampleFindString[] = "--- QuickBBS 2.76";
inline constexpr char kSampleReplaceString[] = "--- QuickBBS 2.76 * Zelpor 1.07/t";

BaseBuilder SampleBase();

// The control file for a sample base in the directory "bbs" beside it.
std::string SampleControlFile();

}  // namespace zelpor::sample
