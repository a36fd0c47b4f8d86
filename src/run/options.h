// The options a sysop's tools on Linux have, read as getopt_long reads them:
// anywhere among the words, short ones combined ("-nq"), a value as
// "--opt=value", "--opt value" or "-oVALUE", a long option by any
// prefix that names no other, and "--" ends them. "/?" as the
// only word asks for help. The words that remain, in their order, are the
// command tail as before, so "zelpor REPORT X" means what it always meant;
// after "--" a word that begins with "-" is a word of the tail.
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
  // How long a run waits for the lock of a base another run holds; 0: not at all.
  int wait_seconds = 0;
  // -C DIR, each taken from the one before (as make, git and tar take them):
  // the directories to change to, in their order; empty for none.
  std::vector<std::string> directories;
  std::string unknown;  // the first word that is no option, when one began with "-"
  std::string invalid;  // what is wrong with an option's value, when something is
  // No option of the command line: the preview's run goes over a host that
  // keeps every write in memory, and keeps its undo log's entries there too.
  bool undo_entries_in_memory = false;
};

// The longest wait for the lock: a day.
inline constexpr int kMaxWaitSeconds = 86400;

// Takes the options off the front of the arguments; *tail gets the rest.
Options ReadOptions(const std::vector<std::string>& arguments, std::vector<std::string>* tail);

// The usage text and the version line, each ending in a line feed.
extern const char kUsageText[];
extern const char kVersionLine[];

}  // namespace zelpor
