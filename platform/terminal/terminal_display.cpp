// The display half of the terminal platform: frames on the alternate
// screen, repaints after a resize or a resume, and the final hand-back.
#include <string>

#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/terminal/tty_io.h"

namespace platform {

namespace {

// The normal screen cleared for the final page, from the top-left corner.
constexpr char kClearNormalScreen[] = "\x1b[0m\x1b[H\x1b[2J";

}  // namespace

// Copies the frame and its cells, so the frame outlives the caller's page.
void TerminalPlatform::KeptFrame::keep(const DisplayFrame& from) {
  cells.assign(from.cells.begin(), from.cells.end());
  frame = from;
  frame.cells = cells;
}

// What the display shows at start, as far as a terminal can tell.
DisplayInfo TerminalPlatform::display_probe() {
  // A terminal cannot hand back what it shows: page 0 starts blank, and the
  // program runs on the alternate screen so the user's screen survives.
  return DisplayInfo{};
}

// A scroll hint for the renderer's next frame.
void TerminalPlatform::display_scrolled(int top, int bottom) {
  if (!headless()) renderer_.note_scroll(top, bottom);
}

// Puts the frame on the terminal in one write and keeps it for repaints.
void TerminalPlatform::display_present(const DisplayFrame& frame) {
  last_frame_.keep(frame);
  signals_take();  // a resize or resume that came since is folded into this frame
  display_render(last_frame_.frame);
}

// A BEL with the next frame.
void TerminalPlatform::display_beep() {
  if (!headless()) renderer_.beep();
}

// Records the final frame; stop() hands it over.
void TerminalPlatform::display_close(const DisplayFrame& final_frame, bool changed) {
  final_frame_.keep(final_frame);
  final_changed_ = changed;
}

// Renders `frame` in one write, setting the screen up first when it is not
// (or no longer) set up and asking the size again when it may have changed.
void TerminalPlatform::display_render(const DisplayFrame& frame) {
  if (headless()) return;
  out_.clear();
  if (!screen_entered_ || reenter_due_) {
    // The program's modes; the renderer's repaint clears the screen.
    out_ += modes_.enter;
    renderer_.invalidate();
    reenter_due_ = false;
    resize_due_ = true;
  }
  if (resize_due_) {
    TtySize size = tty_size(tty_);
    renderer_.resize(size.rows, size.columns);
    resize_due_ = false;
  }
  renderer_.render(frame, out_);
  tty_send(out_, true);
}

// A resize or a resume noticed while waiting: the frame on display again.
// Drawing happens here, in the main flow, never in a handler.
void TerminalPlatform::display_catch_up() {
  if (!resize_due_ && !reenter_due_) return;
  if (last_frame_.cells.empty()) return;  // the first frame takes them in
  display_render(last_frame_.frame);
}

// The end of the run on the display: the program's modes undone, the
// alternate screen left, and a changed final page painted on the normal
// screen so it stays after the program ends. Writes nothing when nothing
// was shown and nothing changed.
void TerminalPlatform::display_hand_back() {
  if (headless()) return;
  out_.clear();
  if (screen_entered_) out_ += modes_.leave;
  if (final_changed_ && !final_frame_.cells.empty()) {
    out_ += kClearNormalScreen;
    TtySize size = tty_size(tty_);
    renderer_.resize(size.rows, size.columns);
    renderer_.render_final(final_frame_.frame, out_);
    // A terminal shorter than the page shows its top rows only, and a cursor
    // further down would stand on the last row shown, in the middle of page
    // text that the shell's next line would overwrite: a line end from that
    // row scrolls the page up one and leaves the cursor a row of its own.
    if (final_frame_.frame.cursor_row > size.rows) {
      out_ += "\x1b[" + std::to_string(size.rows) + ";1H\r\n";
    }
  }
  if (!out_.empty()) tty_send(out_, false, monotonic_now_ns() + kHandBackLimitNs);
}

// One write to the terminal with the ending and stopping signals held back,
// so their handlers never cut an escape sequence in half; tells the
// handlers whether the screen is set up once it is written. With a
// deadline, a terminal that takes no output is given up at it.
void TerminalPlatform::tty_send(const std::string& bytes, bool screen_entered_after,
                                std::optional<int64_t> deadline_ns) {
  SignalHold hold;
  // Before the write: a fault while it runs is then handled as if it were done.
  signals_note_screen_entered(screen_entered_after);
  int error = deadline_ns ? fd_write_all_within(tty_, bytes.data(), bytes.size(), *deadline_ns)
                          : fd_write_all(tty_, bytes.data(), bytes.size());
  screen_entered_ = screen_entered_after;
  if (error != 0) tty_lose();
}

// The terminal went away (hung up): from now on nothing is drawn or read.
void TerminalPlatform::tty_lose() { tty_lost_ = true; }

}  // namespace platform
