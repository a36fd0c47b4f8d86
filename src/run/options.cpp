#include "run/options.h"

namespace zelpor {

const char kUsageText[] =
    "Usage: zelpor [OPTION]... [REPORT [FILE] | RESET]\n"
    "Rewrites the tear line of outgoing echomail in a QuickBBS message base.\n"
    "\n"
    "Commands (among the options, in any case):\n"
    "  (none)           rewrite every message listed in ECHOMAIL.BBS\n"
    "  REPORT [FILE]    when there is no ECHOMAIL.BBS, write the traffic report\n"
    "                   to FILE (upper-cased and cut to 30 characters), or to\n"
    "                   standard output\n"
    "  RESET            set every traffic counter to zero, then handle the\n"
    "                   listed messages as with no command\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "  -n, --dry-run    show what the run would do, and write nothing\n"
    "  -q, --quiet      no warnings on standard error\n"
    "  -C, --directory=DIR  work in DIR, as if started there: ZELPOR.CTL and\n"
    "                   the names in it are found from there\n"
    "      --undo       put back what the last run changed, from ZELPOR.UND\n"
    "      --wait=SECONDS  when another run holds the base, wait up to SECONDS\n"
    "                   for it instead of stopping at once\n"
    "  --               what follows is the command, even a word with a \"-\"\n"
    "\n"
    "The settings are read from ZELPOR.CTL in the current directory.\n"
    "The manual page zelpor(1) tells the rest.\n";

const char kVersionLine[] =
    "zelpor 1.07/t\n"
    "Copyright 2026 The Zelpor developers\n"
    "Licensed under the MIT licence.\n";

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
  tail->clear();
  if (arguments.size() == 1 && arguments[0] == "/?") {
    options.help = true;
    return options;
  }
  const auto unknown = [&](const std::string& word) {
    if (options.unknown.empty()) options.unknown = word;
  };
  const auto invalid = [&](const std::string& why) {
    if (options.invalid.empty()) options.invalid = why;
  };
  // An option that takes a value: --wait and -C.
  const auto take = [&](const std::string& name, const std::string& value) {
    if (name == "wait") {
      options.wait_seconds = Seconds(value);
      if (options.wait_seconds < 0) {
        invalid("--wait needs a whole number of seconds from 0 to " + std::to_string(kMaxWaitSeconds) + ", not \"" +
                value + "\"");
        options.wait_seconds = 0;
      }
    } else if (value.empty()) {
      invalid("-C needs a directory");
    } else {
      options.directory = value;
    }
  };
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (options_end || word.size() < 2 || word[0] != '-') {
      tail->push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const bool has_value = equals != std::string::npos;
      if (name == "wait" || name == "directory") {
        if (has_value) {
          take(name, word.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
          take(name, arguments[++i]);
        } else {
          invalid("--" + name + " needs " + (name == "wait" ? "a number of seconds" : "a directory"));
        }
        continue;
      }
      bool* flag = name == "help"      ? &options.help
                   : name == "version" ? &options.version
                   : name == "undo"    ? &options.undo
                   : name == "dry-run" ? &options.dry_run
                   : name == "quiet"   ? &options.quiet
                                       : nullptr;
      if (flag == nullptr) {
        unknown(word);
      } else if (has_value) {
        invalid("--" + name + " takes no value");
      } else {
        *flag = true;
      }
      continue;
    }
    // Short options, one or more in a word; -C takes the rest of the word, or the next.
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char c = word[k];
      if (c == 'h' || c == '?') {
        options.help = true;
      } else if (c == 'V') {
        options.version = true;
      } else if (c == 'n') {
        options.dry_run = true;
      } else if (c == 'q') {
        options.quiet = true;
      } else if (c == 'C') {
        if (k + 1 < word.size()) {
          take("directory", word.substr(k + 1));
        } else if (i + 1 < arguments.size()) {
          take("directory", arguments[++i]);
        } else {
          invalid("-C needs a directory");
        }
        break;
      } else {
        unknown(std::string("-") + c);
        break;
      }
    }
  }
  return options;
}

}  // namespace zelpor
