// Records, in order, every store of a marker cell's attribute: how a test sees
// which marker changed when. Lighting a lit marker shows as a change too.
#pragma once

#include <string>
#include <vector>

#include "screen/display_memory.h"
#include "screen/status_panel.h"

namespace zelpor {

struct MarkerChange {
  PanelMarker marker;
  bool lit;
  bool operator==(const MarkerChange&) const = default;
};

class MarkerRecorder : public DisplayObserver {
 public:
  void OnStore(int offset, std::uint8_t value) override;

  const std::vector<MarkerChange>& changes() const { return changes_; }
  void Clear() { changes_.clear(); }
  // "+Reading -Reading +Process ..." for readable comparisons.
  std::string Describe() const;

 private:
  std::vector<MarkerChange> changes_;
};

const char* MarkerName(PanelMarker marker);

}  // namespace zelpor
