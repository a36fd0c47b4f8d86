// The options a sysop's tools on Linux have, in front of the DOS command
// words: every leading word that begins with "-" is an option, and "/?" as
// the only word asks for help. What follows the options is the command tail
// as before, so "zelpor REPORT X" means what it always meant.
#pragma once

#include <string>
#include <vector>

namespace zelpor {

struct Options {
  bool help = false;
  bool version = false;
  bool undo = false;
  bool dry_run = false;  // the preview: what the run would do, writing nothing
  bool quiet = false;    // no warnings on standard error (a stop's lines stay)
  std::string unknown;  // the first word that is no option, when one began with "-"
};

// Takes the options off the front of the arguments; *tail gets the rest.
Options ReadOptions(const std::vector<std::string>& arguments, std::vector<std::string>* tail);

// The usage text and the version line, each ending in a line feed.
extern const char kUsageText[];
extern const char kVersionLine[];

}  // namespace zelpor
