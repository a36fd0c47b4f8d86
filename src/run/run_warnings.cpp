/*
 * Turns the flags and counts a finished run left in its RunContext into warning lines, in a fixed
 * order, and returns them without printing. A missing control file ends the checks at once; the
 * later ones are independent, so one run can collect several lines.
 */
#include "run/run_warnings.h"

namespace zelpor {

std::vector<std::string> CompletedRunWarnings(const RunContext& run, Host& host) {
  std::vector<std::string> lines;
  const auto warn = [&](const std::string& text) { lines.push_back("zelpor: warning: " + text + "\n"); };
  if (!run.control_file_found) {
    warn("no ZELPOR.CTL in " + host.CurrentDirectory() + ": nothing was done");
    return lines;
  }
  // Each missing file gets its own line, so a wrong path can give three.
  const std::pair<bool, Text> files[] = {
      {run.header_found, run.header_path}, {run.text_found, run.text_path}, {run.config_found, run.config_path}};
  for (const auto& [found, path] : files) {
    if (found) continue;
    const std::string name = run.dos.ForPerson(path.ToString());
    // A name with no slash or backslash doesn't show where the run looked, so the current
    // directory is added; "bbs/MSGHDR.BBS" goes without it.
    const bool here = name.find_first_of("/\\") == std::string::npos;
    warn(name + " is missing" + (here ? " in " + host.CurrentDirectory() : "") +
         ": no message was handled (QuickBBS_Path may be wrong)");
  }
  if (run.entry_count > 0 && (run.settings.find_string.Empty() || run.settings.replace_string.Empty()))
    warn("ECHOMAIL.BBS lists messages, but Find_String or Replace_String is not set: none was rewritten");
  if (run.command.mode == RunMode::kReport && run.echomail_found)
    warn("no report was written: ECHOMAIL.BBS is there; the report is written once the tosser has removed it");
  // With nothing selected, 0 failed would equal 0 selected, hence the test for more than 0.
  if (run.message_loop_ran && run.selected > 0 && run.failed == run.selected)
    warn("every message marked for export ended \"Processing Failed\": Find_String \"" +
         run.dos.ForPerson(run.settings.find_string.ToString()) + "\" may not match the tear lines");
  // With 12 in the file and a count of 10, 2 are reported left; equal numbers give no line.
  if (run.list.in_file > run.list.count)
    warn("ECHOMAIL.BBS lists " + std::to_string(run.list.in_file) + " messages; a run handles " +
         std::to_string(run.list.count) + ", so " + std::to_string(run.list.in_file - run.list.count) +
         " were left");
  return lines;
}

}  // namespace zelpor
