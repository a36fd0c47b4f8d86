// Shows display memory on the controlling terminal, the way a monitor shows
// the PC's display memory: changed cells are sent at most every 20 ms and
// always at the end, so a run over thousands of messages does not send a
// write per marker change to a terminal that may sit behind ssh.
//
// Standard output is never used: it carries only the stop message and a report
// written to it. With no terminal (cron, a detached run) nothing is sent, nor
// when standard output is a pipe: the program at its other end (less, a
// pager) writes to the same terminal. When standard output is this same
// terminal, text written there takes the terminal over: the panel is left as
// it stood. Between refreshes the terminal is left in its own colours, so that
// what the shell echoes (^Z) is not drawn in the panel's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_files.h"
#include "host/host.h"
#include "screen/display_memory.h"
#include "screen/terminal_description.h"
#include "screen/text_screen.h"

namespace zelpor {

class TerminalPresenter : public DisplayRefresh, public ConsoleGuard {
 public:
  static constexpr std::uint64_t kRefreshIntervalMs = 20;

  TerminalPresenter(Host& host, const DisplayMemory& display);

  bool active() const { return active_; }

  // Sends every cell that differs from what the terminal shows, then puts the
  // terminal's cursor where the display's cursor stands.
  void Refresh();

  void DisplayChanged() override;
  // Text for standard output on this same terminal (a report) moves and may
  // scroll the terminal's contents: from then on the text is left as it
  // stands and the panel is no longer drawn over it.
  void BeforeStandardOutput() override;
  void BeforeStop() override { LeaveTerminal(); }
  void AfterStop() override;
  void BeforeWait() override { Refresh(); }
  bool ShowNotice(std::string_view line) override;
  void EndNotice() override;

  // The last refresh; the panel stays as it stands, but the user's shell gets
  // its colours and its cursor back. A notice is taken off first.
  void LeaveTerminal();

 private:
  // What the terminal shows is no longer known: the next refresh clears it
  // and sends every cell.
  void ForgetShown();
  void Send();
  // The parts of a refresh: the window cleared when it is too small, the
  // cells that changed, the notice, the cursor.
  void Blank();
  void AppendChangedCells(int columns);
  void AppendNotice();
  void AppendCursor();

  Host& host_;
  const DisplayMemory& display_;
  TerminalDescription description_;
  bool active_ = false;
  bool cleared_ = false;
  // The window is too small for the panel, and was cleared.
  bool blanked_ = false;
  bool yielded_ = false;
  std::array<std::uint8_t, kDisplayBytes> shown_{};
  std::array<bool, kScreenColumns * kScreenRows> cell_shown_{};
  int shown_attribute_ = -1;
  int shown_cursor_column_ = -1;
  int shown_cursor_row_ = -1;
  int shown_cursor_visible_ = -1;
  std::uint64_t last_refresh_ms_ = 0;
  // The line shown on the bottom row while the run waits, over what the
  // display has there; empty for none.
  std::string notice_;
  bool notice_shown_ = false;
  std::string out_;
};

}  // namespace zelpor
