/*
 * Judges a finished run by the facts it left behind and hands back warning lines for the caller to
 * print. Without a control file that one line is the whole answer. The later tests are independent
 * of each other, so one run can yield several lines, and an empty vector means there is nothing to
 * tell.
 */
#include "run/run_warnings.h"

namespace zelpor {

std::vector<std::string> CompletedRunWarnings(const RunRequest& request, const BaseFiles& files,
                                              const OpenedBase& base, const PlanCounts& counts, DosFiles& dos) {
  Host& host = dos.host();
  const RunSettings& settings = request.settings;
  std::vector<std::string> lines;
  const auto warn = [&](const std::string& text) { lines.push_back("zelpor: warning: " + text + "\n"); };
  if (!request.control_file_found) {
    warn("no ZELPOR.CTL in " + host.CurrentDirectory() + ": nothing was done");
    return lines;
  }
  const std::pair<bool, Text> needed[] = {
      {base.found.headers, files.headers}, {base.found.texts, files.texts}, {base.found.config, files.config}};
  for (const auto& [found, path] : needed) {
    if (found) continue;
    const std::string name = dos.ForPerson(path.ToString());
    // A bare name does not say where it was looked for, so the current directory is added; a name
    // that holds a slash or backslash goes without it.
    const bool here = name.find_first_of("/\\") == std::string::npos;
    warn(name + " is missing" + (here ? " in " + host.CurrentDirectory() : "") +
         ": no message was handled (QuickBBS_Path may be wrong)");
  }
  if (base.entry_count > 0 && (settings.find_string.Empty() || settings.replace_string.Empty()))
    warn("ECHOMAIL.BBS lists messages, but Find_String or Replace_String is not set: none was rewritten");
  if (request.command.mode == RunMode::kReport && base.found.echomail)
    warn("no report was written: ECHOMAIL.BBS is there; the report is written once the tosser has removed it");
  // Three selected and three failed warns, three and two does not; selected > 0 keeps 0 == 0 from
  // passing as a total failure.
  if (counts.ran && counts.selected > 0 && counts.failed == counts.selected)
    warn("every message marked for export ended \"Processing Failed\": Find_String \"" +
         dos.ForPerson(settings.find_string.ToString()) + "\" may not match the tear lines");
  // With in_file 1200 and count 1000 the line says 200 were left.
  if (base.list.in_file > base.list.count)
    warn("ECHOMAIL.BBS lists " + std::to_string(base.list.in_file) + " messages; a run handles " +
         std::to_string(base.list.count) + ", so " + std::to_string(base.list.in_file - base.list.count) +
         " were left");
  return lines;
}

}  // namespace zelpor
