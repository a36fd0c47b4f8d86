#include "run/options.h"

namespace zelpor {

const char kUsageText[] =
    "Usage: zelpor [OPTION]... [REPORT [FILE] | RESET]\n"
    "Rewrites the tear line of outgoing echomail in a QuickBBS message base.\n"
    "\n"
    "Commands (after the options, in any case):\n"
    "  (none)           rewrite every message listed in ECHOMAIL.BBS\n"
    "  REPORT [FILE]    when there is no ECHOMAIL.BBS, write the traffic report\n"
    "                   to FILE (cut to 30 characters), or to standard output\n"
    "  RESET            set every traffic counter to zero\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "  -n, --dry-run    show what the run would do, and write nothing\n"
    "  -q, --quiet      no warnings on standard error\n"
    "      --undo       put back what the last run rewrote, from ZELPOR.UND\n"
    "\n"
    "The settings are read from ZELPOR.CTL in the current directory.\n"
    "The manual page zelpor(1) tells the rest.\n";

const char kVersionLine[] = "zelpor 1.07/t\n";

Options ReadOptions(const std::vector<std::string>& arguments, std::vector<std::string>* tail) {
  Options options;
  std::size_t i = 0;
  if (arguments.size() == 1 && arguments[0] == "/?") {
    options.help = true;
    i = 1;
  }
  for (; i < arguments.size() && !arguments[i].empty() && arguments[i][0] == '-'; ++i) {
    const std::string& word = arguments[i];
    if (word == "-h" || word == "--help" || word == "-?") {
      options.help = true;
    } else if (word == "-V" || word == "--version") {
      options.version = true;
    } else if (word == "--undo") {
      options.undo = true;
    } else if (word == "-n" || word == "--dry-run") {
      options.dry_run = true;
    } else if (word == "-q" || word == "--quiet") {
      options.quiet = true;
    } else if (options.unknown.empty()) {
      options.unknown = word;
    }
  }
  tail->assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return options;
}

}  // namespace zelpor
