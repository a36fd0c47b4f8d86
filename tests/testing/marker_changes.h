// A marker change as a test sees it, and the short text tests compare:
// "+Reading -Reading +Process ...".
#pragma once

#include <string>
#include <vector>

#include "screen/step_markers.h"

namespace zelpor::testing {

struct MarkerChange {
  PanelMarker marker;
  bool lit;
  bool operator==(const MarkerChange&) const = default;
};

const char* MarkerName(PanelMarker marker);
std::string DescribeChanges(const std::vector<MarkerChange>& changes);

// The changes seen so far, in order, as the two recorders keep them.
class MarkerChanges {
 public:
  const std::vector<MarkerChange>& changes() const { return changes_; }
  void Clear() { changes_.clear(); }
  std::string Describe() const { return DescribeChanges(changes_); }

 protected:
  void Add(PanelMarker marker, bool lit) { changes_.push_back({marker, lit}); }

 private:
  std::vector<MarkerChange> changes_;
};

}  // namespace zelpor::testing
