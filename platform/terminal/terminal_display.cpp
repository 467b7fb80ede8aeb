// The display half of the terminal platform: frames on the alternate
// screen, repaints after a resize or a resume, and the final hand-back.
#include <algorithm>
#include <string>

#include "platform/terminal/session/signals.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/terminal/session/tty_io.h"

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

// What the display shows at start: the text area of the screen the
// terminal's sources read back (and the cursor on it), or a blank page
// where none answers. Asked before start(), so a change of modes here
// reaches the signal handlers.
DisplayInfo TerminalPlatform::display_probe() {
  DisplayInfo info;
  if (headless() || !config_.screen_sources) return info;
  ScreenReadBack back = screen_read_back(tty_, *config_.screen_sources);
  if (back.inside_gnu_screen) display_without_alternate_screen();
  if (!back.capture) return info;
  const TerminalCapture& capture = *back.capture;
  const TtySize size = tty_size(tty_);
  const TextAreaPlace place = text_area_place(size.rows, size.columns);
  info.shown_content = capture_window(capture, place.row_offset, place.column_offset);
  const int row = capture.cursor_row - place.row_offset;
  // A cursor below the text area stands on its last row of the text window,
  // not on the bottom row, whose cursor would scroll the page at first use.
  info.cursor_row = row > kRows ? kRows - 1 : std::max(row, 1);
  info.cursor_column = std::clamp(capture.cursor_column - place.column_offset, 1, kColumns);
  if (capture.rows == size.rows && capture.columns == size.columns) {
    renderer_.set_surroundings(capture.rows, capture.columns, capture.cells);
    start_cursor_ = std::make_pair(capture.cursor_row, capture.cursor_column);
  }
  DisplayFrame start;
  start.cells = info.shown_content;
  start.cursor_row = info.cursor_row;
  start.cursor_column = info.cursor_column;
  start_page_.keep(start);
  return info;
}

// GNU screen ignores the alternate screen unless the user's configuration
// turns it on (its terminfo entry lists one all the same), and nothing tells
// from outside whether it is on: the program draws on the normal screen and
// writes the user's screen back at the end.
void TerminalPlatform::display_without_alternate_screen() {
  capabilities_.alternate_screen = false;
  modes_ = terminal_modes(capabilities_);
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
    display_prepare_write_back();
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
// screen so it stays after the program ends. Without an alternate screen
// the saver's last frame would stay instead of the user's screen: that is
// written back. Writes nothing when nothing was shown and nothing changed.
void TerminalPlatform::display_hand_back() {
  if (headless()) return;
  out_.clear();
  const bool drawn = screen_entered_;
  if (screen_entered_) out_ += modes_.leave;
  const bool write_back = drawn && !final_changed_ && !capabilities_.alternate_screen;
  if (!final_frame_.cells.empty() && (final_changed_ || write_back)) {
    TtySize size = tty_size(tty_);
    renderer_.resize(size.rows, size.columns);
    if (final_changed_) {
      out_ += kClearNormalScreen;
      renderer_.render_final(final_frame_.frame, out_);
      // A terminal shorter than the page shows its top rows only, and a cursor
      // further down would stand on the last row shown, in the middle of page
      // text that the shell's next line would overwrite: a line end from that
      // row scrolls the page up one and leaves the cursor a row of its own.
      if (final_frame_.frame.cursor_row > size.rows) {
        out_ += "\x1b[" + std::to_string(size.rows) + ";1H\r\n";
      }
    } else {
      display_write_back(renderer_, final_frame_.frame, out_);
    }
  }
  if (!out_.empty()) tty_send(out_, false, monotonic_now_ns() + kHandBackLimitNs);
}

// Appends the bytes that put `page` (the page as it was at start) back
// where it was read, with the user's surroundings and cursor where they are
// known, drawn by `renderer` at the terminal's size.
void TerminalPlatform::display_write_back(Renderer& renderer, const DisplayFrame& page, std::string& out) {
  const TtySize size = tty_size(tty_);
  const TextAreaPlace place = text_area_place(size.rows, size.columns);
  const std::pair<int, int> cursor =
      start_cursor_.value_or(std::make_pair(page.cursor_row + place.row_offset, page.cursor_column + place.column_offset));
  renderer.render_write_back(page, cursor.first, cursor.second, out);
}

// Without an alternate screen, a signal's hand-back would leave the saver's
// frame as the user's screen: the handlers get the start screen written
// back at the terminal's present size, made here because a handler can
// neither allocate nor render, or a clear screen where it is too long for
// them. A copy of the renderer draws it, so the frames' renderer keeps what
// it knows of the screen.
void TerminalPlatform::display_prepare_write_back() {
  if (capabilities_.alternate_screen) return;
  if (start_page_.cells.empty()) {
    // Nothing was read back: the page started blank, the cursor at home.
    start_page_.keep(DisplayFrame{.cells = std::vector<Cell>(kCellCount)});
  }
  Renderer renderer = renderer_;
  std::string bytes;
  display_write_back(renderer, start_page_.frame, bytes);
  if (!signals_set_write_back(bytes)) signals_set_write_back(kClearNormalScreen);
}

// One write to the terminal with the ending and stopping signals held back,
// so their handlers do not cut an escape sequence in half; tells the
// handlers whether the screen is set up once it is written. With a
// deadline, a terminal that takes no output is given up at it; without
// one, the ending signals still come through while it takes none.
void TerminalPlatform::tty_send(const std::string& bytes, bool screen_entered_after,
                                std::optional<int64_t> deadline_ns) {
  SignalHold hold;
  // Before the write: a fault while it runs is then handled as if it were done.
  signals_note_screen_entered(screen_entered_after);
  int error = deadline_ns ? fd_write_all_within(tty_, bytes.data(), bytes.size(), *deadline_ns)
                          : hold.write_all(tty_, bytes.data(), bytes.size());
  screen_entered_ = screen_entered_after;
  if (error != 0) tty_lose();
}

// The terminal went away (hung up): from now on nothing is drawn or read.
void TerminalPlatform::tty_lose() { tty_lost_ = true; }

}  // namespace platform
