/*
 * Sorts the arguments into options and the words of the command, and holds the help and version
 * texts. ReadOptions makes an OptionReader, whose Read passes once over the words and sends each
 * to the tail, to ReadLong or to ReadShort. Both look the option up in kLongOptions, then set its
 * flag or hand its value to Take. Faults do not stop the reading: they are stored as text in the
 * Options returned, so the caller must look at unknown and invalid before acting on the rest.
 */
#include "run/options.h"

#include <string_view>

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
    "      --wait=SECONDS  when another run or program holds the base, wait up\n"
    "                   to SECONDS for it instead of stopping at once\n"
    "  --               what follows is the command, even a word with a \"-\"\n"
    "\n"
    "The settings are read from ZELPOR.CTL in the current directory.\n"
    "The manual page zelpor(1) tells the rest.\n"
    "\n"
    "Exit status:\n"
    " 0       the run completed\n"
    " 2-162   a file operation failed: the error number (see zelpor(1))\n"
    " 33      another run, or another program's lock, holds the base\n"
    " 64      a usage error: an unknown option, a word beside --undo\n"
    " 65      an undo log that cannot be read\n"
    " 66      --undo left some message as it was\n"
    " 70      a fault of the program (please report it)\n"
    " 255     stopped by SIGINT, SIGTERM or SIGHUP\n";

const char kVersionLine[] =
    "zelpor 1.07/t\n"
    "Copyright 2026 The Zelpor developers\n"
    "Licensed under the MIT licence.\n";

namespace {

// A whole number of seconds from 0 to a day, or -1.
int Seconds(const std::string& text) {
  // At most five digits keep value at 99999 or less, so the sum below cannot overflow. The test
  // counts leading zeros too: "000010" is refused.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxWaitSeconds ? value : -1;
}

// The long options, with the short letter of each; a flag or one that takes a value.
struct LongOption {
  // Without the leading dashes, as ReadLong cuts them off before it compares.
  const char* name;
  // 0 where there is no short form. Take and the messages also tell -C from --wait by this letter.
  char letter;
  bool Options::*flag;  // null for an option that takes a value
};

// A new name can make a prefix ambiguous that was accepted before: "--d" fits both dry-run and
// directory, while "--di" fits only directory.
constexpr LongOption kLongOptions[] = {
    {"help", 'h', &Options::help},       {"version", 'V', &Options::version}, {"undo", 0, &Options::undo},
    {"dry-run", 'n', &Options::dry_run}, {"quiet", 'q', &Options::quiet},     {"wait", 0, nullptr},
    {"directory", 'C', nullptr},
};

// Reads the words one at a time; the first fault of each kind is kept.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& arguments, std::vector<std::string>* tail)
      : arguments_(arguments), tail_(tail) {}

  Options Read() {
    bool options_end = false;
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& word = arguments_[next_++];
      // Options and command words may be mixed, as a command word does not end the options. A lone
      // "-" is too short for an option and goes to the tail.
      if (options_end || word.size() < 2 || word[0] != '-') {
        tail_->push_back(word);
      } else if (word == "--") {
        options_end = true;
      } else if (word[1] == '-') {
        ReadLong(word);
      } else {
        ReadShort(word);
      }
    }
    return options_;
  }

 private:
  // "--name", "--name=value" or "--name value"; an unambiguous prefix of a
  // name is that name, as getopt_long has it.
  void ReadLong(const std::string& word) {
    const std::size_t equals = word.find('=');
    // For "--wait=5" the "=" is at 6, so four characters from 2 give "wait".
    const std::string typed = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LongOption* option = Find(typed, word);
    // Find has already recorded the fault.
    if (option == nullptr) return;
    const std::string name = std::string("--") + option->name;
    if (option->flag != nullptr) {
      if (equals != std::string::npos) {
        Invalid(name + " takes no value");
      } else {
        options_.*(option->flag) = true;
      }
    } else if (equals != std::string::npos) {
      // An empty value, as in "--wait=", is passed on too; Take refuses it.
      Take(*option, word.substr(equals + 1));
    } else if (next_ < arguments_.size()) {
      // Moving next_ on keeps Read from seeing the value again as a word of its own. The word is
      // taken whatever it looks like, so "--directory -q" names the directory "-q".
      Take(*option, arguments_[next_++]);
    } else {
      Invalid(name + " needs " + (option->letter == 'C' ? "a directory" : "a number of seconds"));
    }
  }

  const LongOption* Find(const std::string& typed, const std::string& word) {
    std::vector<const LongOption*> candidates;
    for (const LongOption& option : kLongOptions) {
      // An exact name wins at once, so an option stays reachable even if its name begins
      // another's.
      if (typed == option.name) return &option;
      // An empty name, as in "--=x", would be a prefix of every option; the test makes it unknown
      // instead of ambiguous.
      if (!typed.empty() && std::string_view(option.name).starts_with(typed)) candidates.push_back(&option);
    }
    if (candidates.size() == 1) return candidates[0];
    if (candidates.empty()) {
      Unknown(word);
    } else {
      std::string names;
      for (const LongOption* option : candidates) names += std::string(" --") + option->name;
      Invalid("--" + typed + " is ambiguous: it may be" + names);
    }
    return nullptr;
  }

  // One or more short options in a word; -C takes the rest of the word, or the next.
  void ReadShort(const std::string& word) {
    // Flags can be run together until -C ends the word: "-nqCbase" sets dry_run and quiet and
    // takes "base" as the directory.
    for (std::size_t k = 1; k < word.size(); ++k) {
      // "-?" asks for help like "-h"; the message below uses word[k], so a fault shows the letter
      // as typed.
      const char c = word[k] == '?' ? 'h' : word[k];
      const LongOption* option = nullptr;
      for (const LongOption& candidate : kLongOptions)
        if (candidate.letter == c) option = &candidate;
      if (option == nullptr) {
        Unknown(std::string("-") + word[k]);
        // The rest of the word is dropped, but flags set from its earlier letters stay set.
        return;
      }
      if (option->flag != nullptr) {
        options_.*(option->flag) = true;
      } else if (k + 1 < word.size()) {
        Take(*option, word.substr(k + 1));
        return;
      } else if (next_ < arguments_.size()) {
        Take(*option, arguments_[next_++]);
        return;
      } else {
        Invalid("-C needs a directory");
        return;
      }
    }
  }

  // The value of --wait or of -C.
  void Take(const LongOption& option, const std::string& value) {
    if (option.letter == 'C') {
      if (value.empty()) {
        Invalid("-C needs a directory");
      } else {
        // Directories add up in the order given, whereas a later --wait replaces an earlier one.
        options_.directories.push_back(value);
      }
      return;
    }
    options_.wait_seconds = Seconds(value);
    if (options_.wait_seconds < 0) {
      Invalid("--wait needs a whole number of seconds from 0 to " + std::to_string(kMaxWaitSeconds) + ", not \"" +
              value + "\"");
      // The -1 of a refused value must not stay behind as a waiting time.
      options_.wait_seconds = 0;
    }
  }

  void Unknown(const std::string& word) {
    if (options_.unknown.empty()) options_.unknown = word;
  }
  void Invalid(const std::string& why) {
    if (options_.invalid.empty()) options_.invalid = why;
  }

  // Held by reference, so the caller's vector must outlive the reader and stay unchanged while it
  // reads.
  const std::vector<std::string>& arguments_;
  std::vector<std::string>* tail_;
  // The first word not yet taken, shared by Read and the two methods that take a value from the
  // next word.
  std::size_t next_ = 0;
  Options options_;
};

}  // namespace

Options ReadOptions(const std::vector<std::string>& arguments, std::vector<std::string>* tail) {
  // This comes before any argument is read, so tail must not point to the arguments vector itself.
  tail->clear();
  // Only as the sole argument does "/?" mean help; beside others it has no dash and goes to the
  // tail as a command word.
  if (arguments.size() == 1 && arguments[0] == "/?") {
    Options options;
    options.help = true;
    return options;
  }
  return OptionReader(arguments, tail).Read();
}

}  // namespace zelpor
