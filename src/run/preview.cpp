#include "run/preview.h"

#include "dos/dos_files.h"
#include "host/composed_host.h"
#include "host/overlay_host.h"
#include "run/command_line.h"
#include "run/preview_renderer.h"
#include "run/run_driver.h"

namespace zelpor {
namespace {

// The files and directories the run was refused, named for the sysop.
std::string WritableNames(Host& host, const std::vector<std::string>& names) {
  std::string shown;
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (n > 0) shown += n + 1 == names.size() ? " and " : ", ";
    // "./" alone is the current directory itself, where a new log is made.
    std::string name = names[n].rfind("./", 0) == 0 && names[n].size() > 2 ? names[n].substr(2) : names[n];
    if (name.empty() || name.back() != '/') {
      shown += name;
      continue;
    }
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    shown += "the directory " + (name == "." ? host.CurrentDirectory() : name);
  }
  return shown;
}

// The report a run without ECHOMAIL.BBS would write to standard output now:
// the run once more over files that write nothing, the list hidden, told
// to no renderer.
std::string CountersAsTheyStand(Host& host, const Options& options, const RunSettings& settings, Console& console) {
  OverlayHost overlay(host);
  std::string echomail;
  if (DosNames(host).Resolve(BaseFileName(settings, "ECHOMAIL.BBS"), &echomail) != 0 || overlay.Remove(echomail) != 0)
    return "";
  ComposedHost previewed(overlay, host, console);
  std::vector<std::string> unshown;
  if (RunOnce(previewed, options, {"REPORT"}, nullptr, &unshown, nullptr) != 0) return "";
  return overlay.standard_output();
}

}  // namespace

int RunPreview(Host& host, const Options& options, const std::vector<std::string>& arguments,
               std::vector<std::string> warnings) {
  // The run itself, over files that write nothing and no terminal, told to
  // the renderer.
  Options inner = options;
  inner.dry_run = false;
  inner.undo_entries_in_memory = true;
  // How text reaches the sysop is decided once, from the real locale, for
  // the preview's words and for the run's own inside it.
  const bool utf8 = host.LocaleIsUtf8();
  const std::vector<std::string> words = CommandWords(arguments);
  const std::string report_name = words.size() == 2 ? words[1] : "";
  NoTerminal no_terminal(utf8);
  const auto run = [&](OverlayHost& overlay, PreviewRenderer& renderer, std::vector<std::string>& run_warnings) {
    ComposedHost previewed(overlay, host, no_terminal);
    return RunOnce(previewed, inner, arguments, nullptr, &run_warnings, &renderer);
  };
  std::vector<std::string> refused;
  int status = 0;
  {
    OverlayHost overlay(host);
    PreviewRenderer renderer(host, overlay, options, report_name, utf8);
    status = run(overlay, renderer, warnings);
    if (status == 0 && renderer.WantsCountersAsTheyStand())
      renderer.SetCountersAsTheyStand(CountersAsTheyStand(host, inner, renderer.settings(), no_terminal));
    renderer.Finish(status, overlay, warnings);
    if (status != 0) refused = overlay.write_refusals();
  }
  // Stopped where it may not write: what the run would do if it could. A
  // silent run that takes every refusal it meets as writable learns them
  // all, so that the run shown names them before its first line.
  if (!refused.empty()) {
    {
      OverlayHost overlay(host);
      overlay.AssumeEveryRefusalWritable();
      PreviewRenderer::WhatIf learning{"", false};
      PreviewRenderer silent(host, overlay, options, report_name, utf8, &learning);
      std::vector<std::string> unshown;
      run(overlay, silent, unshown);
      refused = overlay.write_refusals();
    }
    OverlayHost overlay(host);
    overlay.AssumeWritable(refused);
    const PreviewRenderer::WhatIf what_if{WritableNames(host, refused), true};
    PreviewRenderer renderer(host, overlay, options, report_name, utf8, &what_if);
    std::vector<std::string> what_if_warnings;
    renderer.Finish(run(overlay, renderer, what_if_warnings), overlay, what_if_warnings);
  }
  return status;
}

}  // namespace zelpor
