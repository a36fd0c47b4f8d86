#include "run/program.h"

#include <cerrno>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/error_stop.h"
#include "host/composed_host.h"
#include "host/interrupt_retry.h"
#include "run/command_line.h"
#include "run/options.h"
#include "run/preview.h"
#include "run/run_driver.h"

namespace zelpor {
namespace {

void WriteStandardOutput(Host& host, std::string_view text) {
  std::size_t done = 0;
  host.WriteAt(Host::kStandardOutput, Host::kInSequence, text.data(), text.size(), &done);
}

}  // namespace

int RunZelpor(Host& real_host, const std::vector<std::string>& all_arguments, DisplayObserver* observer) {
  // Every file call tried again when a signal other than a break cut it.
  InterruptRetry files(real_host, real_host);
  ComposedHost host(files, real_host, real_host);
  // Help, the version and a word that is no option touch nothing: no panel,
  // no file.
  std::vector<std::string> arguments;
  const Options options = ReadOptions(all_arguments, &arguments);
  if (!options.unknown.empty()) {
    WriteStandardError(host, "zelpor: unknown option " + options.unknown + "; zelpor --help lists the options\n");
    return kUsageErrorStatus;
  }
  if (!options.invalid.empty()) {
    WriteStandardError(host, "zelpor: " + options.invalid + "; zelpor --help lists the options\n");
    return kUsageErrorStatus;
  }
  if (options.help) {
    WriteStandardOutput(host, kUsageText);
    return 0;
  }
  if (options.version) {
    WriteStandardOutput(host, kVersionLine);
    return 0;
  }
  // --undo puts back the last run whatever its command was: a command word
  // beside it would be dropped unsaid.
  if (options.undo) {
    const std::vector<std::string> words = CommandWords(arguments);
    if (!words.empty()) {
      std::string named;
      for (const std::string& word : words) named += (named.empty() ? "" : " ") + word;
      WriteStandardError(host, "zelpor: --undo takes no command word (\"" + named +
                                   "\"): it puts back the last run, whatever its command; zelpor --help lists the "
                                   "options\n");
      return kUsageErrorStatus;
    }
  }
  // -C: as if started there, each from the one before; nothing else changes.
  for (const std::string& directory : options.directories) {
    const int error = host.ChangeDirectory(directory);
    if (error != 0) {
      // A name that is missing or no directory is a path not found, not a file.
      const int shown = error == ENOENT || error == ENOTDIR
                            ? dos_error::kPathNotFound
                            : dos_error::FromErrno(error, dos_error::Direction::kOther);
      WriteStandardError(host, "zelpor: -C " + directory + ": " + dos_error::Words(shown) + " (error " +
                                   std::to_string(shown) + ")\n");
      return shown;
    }
  }
  // A warning from before the run is written when the panel is left (or at
  // once where there is no panel), so that it can be read.
  std::vector<std::string> warnings;
  if (!options.quiet) {
    const std::string unused = UnusedCommandWords(arguments);
    if (!unused.empty())
      warnings.push_back("zelpor: warning: \"" + unused +
                         "\" is no command: the run goes on as with none (REPORT [FILE] and RESET are)\n");
    // As typed, in the locale's characters already, as the preview says it.
    const std::string cut = CutReportName(arguments);
    if (!cut.empty())
      warnings.push_back("zelpor: warning: the report name is cut to its first 30 characters: \"" + cut + "\"\n");
  }
  if (options.dry_run) return RunPreview(host, options, arguments, warnings);
  const int status = RunOnce(host, options, arguments, observer, &warnings);
  if (!options.quiet) {
    for (const std::string& line : warnings) WriteStandardError(host, line);
  }
  return status;
}

}  // namespace zelpor
