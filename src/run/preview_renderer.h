// The preview's renderer: what the run tells it, as it comes (the settings
// as the run took them, the base, each line the log would get with the
// closing lines before and after each rewrite, where the run would stop),
// and a summary; all of it sent to standard output once the run has ended.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/overlay_host.h"
#include "run/options.h"
#include "run/run_observer.h"

namespace zelpor {

// Sent once the run has ended: a reader that does not read yet (a pager left
// open) holds no lock on the base, so that it keeps no run waiting.
class PreviewRenderer : public RunObserver {
 public:
  // Of what is shown, at most this many bytes wait in memory.
  static constexpr std::size_t kHeldInMemory = 256 * 1024;

  // What follows the first run's stop: the run as if it could write what
  // it was refused ("what if"); shown, or only run to learn what else it
  // would be refused.
  struct WhatIf {
    std::string writable;  // the files and directories, named for the sysop
    bool shown = true;
  };

  // utf8: whether text reaches the sysop in UTF-8, as the real locale says.
  // report_name: the command's second word as typed, or empty.
  PreviewRenderer(Host& host, OverlayHost& overlay, const Options& options, std::string report_name, bool utf8,
                  const WhatIf* what_if = nullptr);

  void SettingsRead(const Command& command, const ControlFileReading& reading, const RunSettings& settings) override;

  void LogLine(const std::string& line) override;

  // A rewrite's closing lines before and after; a failure's as the run
  // looked in them and left them.
  void MessageWritten(const WrittenMessage& message, RecordFile& headers, MessageTexts& texts) override;

  // REPORT while ECHOMAIL.BBS lists messages: the report as the counters
  // stand, shown under the words that the run would not write it.
  bool WantsCountersAsTheyStand() const;
  ~PreviewRenderer() { Drop(); }
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;
  const RunSettings& settings() const { return settings_; }
  void SetCountersAsTheyStand(std::string report) { counters_as_they_stand_ = std::move(report); }

  void Stopped(int status, const std::string& reason) override;

  // The summary, what the run would print, and what it would write on
  // standard error, apart from the log's lines; then the rest of the output
  // goes out.
  void Finish(int status, OverlayHost& overlay, const std::vector<std::string>& warnings);

 private:
  int Count(MessageOutcome outcome) const { return outcomes_[static_cast<int>(outcome)]; }

  // What is shown waits in memory up to a bound, then in a scratch file
  // (memory again where none can be had), until the run has ended.
  void Hold();
  void Send();
  void Drop();

  // The files of the base: each as the run resolves it, its size, and
  // whether the run could open it for writing.
  void DescribeBase();

  // A file the run writes that is not part of the base: as the run resolves
  // its name, and whether the run could write it or make it, as the kernel
  // says for this user.
  void DescribeWritten(const char* what, Text name, const char* how);

  void Summary(OverlayHost& overlay);

  Host& host_;
  OverlayHost& overlay_;
  const Options& options_;
  const WhatIf* what_if_;
  const bool utf8_;
  std::string stop_line_;
  std::string report_name_;
  Command command_;
  RunSettings settings_;
  bool control_found_ = false;
  std::array<int, 16> outcomes_{};
  std::string out_;
  int scratch_ = -1;
  std::uint64_t held_ = 0;  // bytes in the scratch file
  bool memory_only_ = false;
  std::string counters_as_they_stand_;
};

}  // namespace zelpor
