// The names of the base's files and of the files a run keeps beside them,
// as QuickBBS_Path makes them: built once a run, and handed as one value to
// whatever opens them.
#pragma once

#include "text/bounded_string.h"

namespace zelpor {

struct BaseFiles {
  String80 config;             // CONFIG.BBS
  String80 headers;            // MSGHDR.BBS
  String80 texts;              // MSGTXT.BBS
  String80 echomail;           // ECHOMAIL.BBS
  String80 traffic;            // TRAFFIC.BBS
  String80 undo;               // ZELPOR.UND, beside TRAFFIC.BBS
  // The names ZELPOR.UND and TRAFFIC.BBS are made under before they are whole.
  String80 undo_temporary;     // ZELPOR.$$$
  String80 traffic_temporary;  // TRAFFIC.$$$
};

}  // namespace zelpor
