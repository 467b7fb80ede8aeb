#include "platform/terminal/terminal_display.h"

#include <algorithm>

#include "platform/terminal/capabilities/carrier_facts.h"
#include "platform/terminal/output/user_colours.h"
#include "platform/terminal/session/tty_io.h"

namespace platform {

// Copies the frame and its cells, so the frame outlives the caller's page.
void TerminalDisplay::KeptFrame::keep(const DisplayFrame& from) {
  cells.assign(from.cells.begin(), from.cells.end());
  frame = from;
  frame.cells = cells;
}

TerminalDisplay::TerminalDisplay(TerminalSession& session, const RenderOptions& options)
    : session_(session),
      capabilities_(options.terminal),
      utf8_(options.utf8),
      alternate_gives_back_(capabilities_.alternate_screen),
      modes_(terminal_modes(capabilities_)),
      renderer_(options) {}

// What the sources tell: whether GNU screen runs the program as its
// blanker, the tmux pane's title, and the page at start.
DisplayInfo TerminalDisplay::probe(const std::optional<ScreenSources>& sources) {
  DisplayInfo info;
  if (session_.headless() || !sources) return info;
  ScreenReadBack back = screen_read_back(session_.tty(), *sources);
  // GNU screen runs its blanker (blankerprg) on a terminal of its own whose
  // output goes straight to the user's terminal, and takes the answers
  // coming back for a key that ends the blanker and goes to the window.
  screen_blanker_ = back.inside_gnu_screen && sources->screen_window.empty();
  if (screen_blanker_) {
    // Screen repaints the user's screen itself once the blanker has ended.
    alternate_gives_back_ = false;
    modes_ = terminal_modes(capabilities_, owed_, modes_hand_back());
  }
  if (back.tmux_pane_title) {
    // tmux keeps the title of its pane: read back, it can be written again.
    title_way_ = TitleWay::Rewrite;
    user_title_ = *back.tmux_pane_title;
  }
  if (!back.capture) return info;
  return start_page_take(*back.capture);
}

// The text area of a capture as the page at start, the cursor on it; the
// surroundings and the user's cursor are kept where the capture has the
// terminal's size.
DisplayInfo TerminalDisplay::start_page_take(const TerminalCapture& capture) {
  DisplayInfo info;
  const TtySize size = tty_size(session_.tty());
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
  start_read_back_ = true;
  return info;
}

std::optional<QueryContext> TerminalDisplay::queries_context() {
  if (session_.headless() || screen_entered_ || queries_sent_ || screen_blanker_) return std::nullopt;
  const TtySize size = tty_size(session_.tty());
  QueryContext context;
  context.rows = size.rows;
  context.columns = size.columns;
  if (capabilities_.alternate_screen) {
    context.alternate_enter = capabilities_.alternate_enter;
    context.alternate_leave = capabilities_.alternate_leave;
  }
  context.utf8 = utf8_;
  context.user_settings = !term_is_linux_console(capabilities_.name);
  return context;
}

void TerminalDisplay::queries_send(const QueryContext& context) {
  queries_sent_ = true;
  // The first frame repaints over what the queries wrote.
  out_ = queries_bytes(QueryPlace::BeforeModes, context);
  modes_enter();
  out_ += queries_bytes(QueryPlace::AfterModes, context);
  send(std::nullopt, true);
}

void TerminalDisplay::queries_take(const QueryFindings& findings) {
  if (last_frame_.cells.empty()) features_take(findings);
  user_settings_take(findings);
  if (findings.alternate_keeps_cursor == false && alternate_gives_back_) {
    // The switch was ignored (mosh, GNU screen with altscreen off) or loses
    // the user's cursor: the road without an alternate screen.
    alternate_gives_back_ = false;
    if (screen_entered_ && !last_frame_.cells.empty()) write_back_prepare();
  }
}

// The user's background (for the final page), cursor shape (to give back)
// and whether the title can be given back, as the terminal told them; what
// it did not tell keeps what the environment said or the default. The
// cursor colour goes back to the terminal's own default (OSC 112), as a
// theme sets it.
void TerminalDisplay::user_settings_take(const QueryFindings& findings) {
  if (const std::optional<uint32_t> rgb = colours_parse_rgb(findings.background)) renderer_.set_user_background(*rgb);
  if (const std::optional<std::string> style = modes_cursor_style_from(findings.cursor_style)) {
    user_cursor_style_ = *style;
  }
  if (title_way_ == TitleWay::Untouched) title_way_ = title_way_of(findings.version);
  if (screen_entered_) owed_update();  // a late answer changes what goes back
}

// What the frames may use, as the terminal has shown it.
void TerminalDisplay::features_take(const QueryFindings& findings) {
  TerminalCapabilities shown = capabilities_shown(capabilities_, findings);
  if (shown == capabilities_) return;
  capabilities_ = shown;
  renderer_.set_terminal(capabilities_);
}

void TerminalDisplay::note_scroll(int top, int bottom) {
  if (!session_.headless()) renderer_.note_scroll(top, bottom);
}

void TerminalDisplay::note_signals(const SignalNews& news) {
  if (news.resized) resize_due_ = true;
  if (news.resumed && screen_entered_) reenter_due_ = true;
}

void TerminalDisplay::present(const DisplayFrame& frame) {
  last_frame_.keep(frame);
  render(last_frame_.frame);
}

// Kept until the next frame: whether the terminal can give the user's
// title back may be known only from its answers to the first frame's queries.
void TerminalDisplay::title(std::span<const uint8_t> text) {
  if (session_.headless()) return;
  title_text_.assign(text.begin(), text.end());
  title_due_ = true;
}

void TerminalDisplay::beep() {
  if (!session_.headless()) renderer_.beep();
}

void TerminalDisplay::close(const DisplayFrame& final_frame, bool changed) {
  final_frame_.keep(final_frame);
  final_changed_ = changed;
}

// The program's modes into the write; the renderer's repaint clears the screen.
void TerminalDisplay::modes_enter() {
  out_ += modes_.enter;
  modes_in_write_ = true;
  renderer_.invalidate();
  renderer_.note_cursor_hidden();
  // A stop gave the user's title back; the program's goes up again.
  title_due_ = title_due_ || title_sent_;
  reenter_due_ = false;
  resize_due_ = true;
}

// Renders `frame` in one write, setting the screen up first when it is not
// (or no longer) set up and asking the size again when it may have changed.
void TerminalDisplay::render(const DisplayFrame& frame) {
  if (session_.headless()) return;
  out_.clear();
  if (!screen_entered_ || reenter_due_) modes_enter();
  if (resize_due_) {
    TtySize size = tty_size(session_.tty());
    renderer_.resize(size.rows, size.columns);
    resize_due_ = false;
    write_back_prepare();
  }
  if (title_due_ && title_way_ != TitleWay::Untouched) {
    out_ += title_set(title_text_, renderer_.utf8(), title_way_);
    title_sent_ = true;
  }
  title_due_ = false;
  renderer_.render(frame, out_);
  owed_update();
  send(std::nullopt, true);
}

// What the frames have come to owe the terminal since the last one (the
// cursor's shape or colour set for the first time), in the leave sequence
// before the frame that makes it owed is written.
void TerminalDisplay::owed_update() {
  ModesOwed owed = owed_;
  if (renderer_.cursor_style_sent()) owed.cursor_style = user_cursor_style_;
  if (renderer_.cursor_colour_sent()) owed.cursor_colour = user_cursor_colour_;
  if (title_sent_) owed.title = title_give_back(title_way_, user_title_);
  if (owed == owed_) return;
  owed_ = std::move(owed);
  modes_ = terminal_modes(capabilities_, owed_, modes_hand_back());
  session_.leave_set(modes_.leave);
}

// Drawing happens here, in the main flow, never in a handler.
void TerminalDisplay::catch_up() {
  if (!resize_due_ && !reenter_due_) return;
  if (last_frame_.cells.empty()) return;  // the first frame takes them in
  render(last_frame_.frame);
}

// A changed final page is painted on the normal screen so it stays after
// the program ends. Without an alternate screen the saver's last frame
// would stay instead of the user's screen: that is written back. Writes
// nothing when nothing was shown and nothing changed.
void TerminalDisplay::hand_back(int64_t deadline_ns) {
  if (session_.headless()) return;
  out_.clear();
  const bool drawn = screen_entered_;
  if (screen_entered_) {
    out_ += modes_.leave;
    renderer_.note_modes_left();
  }
  const bool write_back_due = drawn && !final_changed_ && !alternate_gives_back_;
  if (!final_frame_.cells.empty() && (final_changed_ || write_back_due)) {
    TtySize size = tty_size(session_.tty());
    renderer_.resize(size.rows, size.columns);
    if (final_changed_) {
      renderer_.render_final(final_frame_.frame, out_);
    } else {
      write_back(renderer_, final_frame_.frame, out_);
    }
  }
  if (!out_.empty()) send(deadline_ns, false);
}

// Appends the bytes that put `page` (the page as it was at start) back
// where it was read, with the user's surroundings and cursor where they are
// known, drawn by `renderer` at the terminal's size.
// Where nothing was read back, what the user had is not known: a clean page,
// the cursor at its top, rather than the saver's blank page as a guess.
void TerminalDisplay::write_back(Renderer& renderer, const DisplayFrame& page, std::string& out) {
  if (!start_read_back_) {
    renderer.render_cleared(out);
    return;
  }
  const TtySize size = tty_size(session_.tty());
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
void TerminalDisplay::write_back_prepare() {
  if (alternate_gives_back_) return;
  Renderer renderer = renderer_;
  renderer.note_modes_left();  // the handlers send the leave sequence first
  std::string bytes;
  write_back(renderer, start_page_.frame, bytes);
  if (session_.write_back_set(bytes)) return;
  bytes.clear();
  renderer.render_cleared(bytes);
  session_.write_back_set(bytes);
}

// Sends out_; the screen counts as set up or not once it is written, even
// where the write failed (the session is lost then). A frame given up for a
// key leaves an unknown part of it on the terminal: the next frame paints
// everything, with the title, and the modes again if this one set them.
void TerminalDisplay::send(std::optional<int64_t> deadline_ns, bool screen_entered_after) {
  if (session_.send(out_, screen_entered_after, deadline_ns) == SendOutcome::Cut) {
    renderer_.invalidate();
    title_due_ = title_due_ || title_sent_;
    reenter_due_ = reenter_due_ || modes_in_write_;
  }
  modes_in_write_ = false;
  screen_entered_ = screen_entered_after;
}

}  // namespace platform
