// One end-to-end case: a scratch directory with a message base in bbs/, a
// control file, and runs of the real binary there.
#pragma once

#include <string>
#include <vector>

#include "sample/base_builder.h"
#include "sample/sample_base.h"
#include "testing/log_lines.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace zelpor::testing {

// The end-to-end tests build their bases with the sample base builder.
using namespace ::zelpor::sample;  // NOLINT

inline constexpr char kOld[] = "--- OLD";
inline constexpr char kNew[] = "--- NEW 2.0";

class Scenario {
 public:
  TempDir dir;
  BaseBuilder base;

  // QuickBBS_Path bbs (relative, so the backslash rule is used), Find_String
  // --- OLD, Replace_String --- NEW 2.0, and any further lines.
  void WriteStandardControl(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> lines = {"QuickBBS_Path bbs", std::string("Find_String ") + kOld,
                                      std::string("Replace_String ") + kNew};
    lines.insert(lines.end(), more.begin(), more.end());
    dir.Write("ZELPOR.CTL", ControlFile(lines));
  }
  void WriteBase() const { base.WriteTo(dir.PathOf("bbs")); }
  BinaryRun Run(const std::vector<std::string>& arguments = {}) const { return RunZelporBinary(dir.path(), arguments); }

  std::string Log() const { return dir.Read("ZELPOR.LOG"); }
  std::vector<std::string> Body() const { return LastBlockBody(Log()); }
  std::string Texts() const { return dir.Read("bbs/MSGTXT.BBS"); }
  std::string Traffic() const { return dir.Read("bbs/TRAFFIC.BBS"); }
};

// The sample base in bbs/, with its ZELPOR.CTL.
inline void SampleBase(Scenario& s) {
  sample::SampleBase().WriteTo(s.dir.PathOf("bbs"));
  s.dir.Write("ZELPOR.CTL", sample::SampleControlFile());
}

}  // namespace zelpor::testing
