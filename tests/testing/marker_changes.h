// A marker change as a test sees it, and the short text tests compare:
// "+Reading -Reading +Process ...".
#pragma once

#include <string>
#include <vector>

#include "support/step_markers.h"

namespace zelpor::testing {

struct MarkerChange {
  PanelMarker marker;
  bool lit;
  bool operator==(const MarkerChange&) const = default;
};

const char* MarkerName(PanelMarker marker);
std::string DescribeChanges(const std::vector<MarkerChange>& changes);

}  // namespace zelpor::testing
