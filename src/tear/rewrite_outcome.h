#pragma once

namespace zelpor {

// The result of one tearing method. Shifted is never true without Done.
struct RewriteOutcome {
  bool done = false;     // the configured text was replaced and every changed record written
  bool shifted = false;  // text was moved from the record before the last into the last record
};

}  // namespace zelpor
