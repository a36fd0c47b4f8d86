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
    "      --undo       put back what the last run changed, from ZELPOR.UND\n"
    "      --wait=SECONDS  when another run holds the base, wait up to SECONDS\n"
    "                   for it instead of stopping at once\n"
    "\n"
    "The settings are read from ZELPOR.CTL in the current directory.\n"
    "The manual page zelpor(1) tells the rest.\n";

const char kVersionLine[] = "zelpor 1.07/t\n";

namespace {

// A whole number of seconds from 0 to a day, or -1.
int Seconds(const std::string& text) {
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxWaitSeconds ? value : -1;
}

}  // namespace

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
    } else if (word == "--wait" || word.rfind("--wait=", 0) == 0) {
      const bool joined = word != "--wait";
      if (!joined && i + 1 >= arguments.size()) {
        if (options.invalid.empty()) options.invalid = "--wait needs a number of seconds";
        continue;
      }
      const std::string value = joined ? word.substr(7) : arguments[++i];
      options.wait_seconds = Seconds(value);
      if (options.wait_seconds < 0 && options.invalid.empty())
        options.invalid = "--wait needs a whole number of seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
                          ", not \"" + value + "\"";
      if (options.wait_seconds < 0) options.wait_seconds = 0;
    } else if (options.unknown.empty()) {
      options.unknown = word;
    }
  }
  tail->assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return options;
}

}  // namespace zelpor
