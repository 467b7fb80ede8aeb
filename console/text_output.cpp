/*
 * Sends printed text down one of two paths, chosen on each call by whether standard output is the
 * console. On the screen path the text is split into control codes, which act on the cursor or
 * screen, and printable runs, which are copied into the active page row by row. The cursor in the
 * shared screen state carries the position from one call to the next, and a column one past the
 * last means the row is full but its line end is still owed. The redirected path keeps its own
 * column count and leaves the cursor alone.
 */
#include "console/text_output.h"

#include <algorithm>
#include <string>

#include "console/errors.h"
#include "console/screen.h"
#include "console/state.h"

namespace console {
namespace {

ScreenState& screen() { return state().screen; }

// Codes outside these ranges, 8 and 27 among them, are written as ordinary characters.
bool is_control_code(uint8_t c) { return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31); }

bool row_in_window(int row) { return row >= screen().window_top && row <= screen().window_bottom; }

// Moves the cursor for the control codes 28-31; these never scroll.
void output_move_cursor(uint8_t code) {
  ScreenState& s = screen();
  bool in_window = row_in_window(s.cursor_row);
  switch (code) {
    case 28:  // right
      // Also true from the pending wrap. On the window's bottom row, or outside the window, the
      // cursor stays in the last column.
      if (++s.cursor_column > kColumns) {
        if (in_window && s.cursor_row < s.window_bottom) {
          ++s.cursor_row;
          s.cursor_column = 1;
        } else {
          s.cursor_column = kColumns;
        }
      }
      break;
    case 29:  // left
      // From the pending wrap, left lands on the last column itself, not the one before it.
      if (s.cursor_column > kColumns) {
        s.cursor_column = kColumns;
      } else if (--s.cursor_column < 1) {
        if (in_window && s.cursor_row > s.window_top) {
          --s.cursor_row;
          s.cursor_column = kColumns;
        } else {
          s.cursor_column = 1;
        }
      }
      break;
    case 30:  // up
      if (in_window && s.cursor_row > s.window_top) --s.cursor_row;
      break;
    case 31:  // down
      if (in_window && s.cursor_row < s.window_bottom) ++s.cursor_row;
      break;
  }
}

// The control codes of the character rule.
void output_control(uint8_t code) {
  ScreenState& s = screen();
  switch (code) {
    case 7:
      host().display_beep();
      break;
    case 9:
      // Writes at least one blank, so a tab from column 9 goes on to 17. From column 73 it fills
      // the row and stops in the pending wrap.
      do {
        output_put_character(32);
      } while ((s.cursor_column - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      output_line_end();
      break;
    case 11:
      s.cursor_row = s.window_top;
      s.cursor_column = 1;
      break;
    case 12:
      ClearScreen();
      break;
    default:
      output_move_cursor(code);
      break;
  }
}

// Writes up to the rest of the row of printable codes in one step; returns
// how many it wrote. The cursor must not be in the pending wrap.
size_t output_copy_run(const uint8_t* codes, size_t count) {
  ScreenState& s = screen();
  // Column 80 leaves room for 1. The pending wrap would leave 0, and the loop in output_put_run
  // would then make no progress.
  size_t room = static_cast<size_t>(kColumns - s.cursor_column + 1);
  size_t n = std::min(count, room);
  Cell* cell = &s.pages[s.active_page][(s.cursor_row - 1) * kColumns + (s.cursor_column - 1)];
  for (size_t i = 0; i < n; ++i) cell[i] = Cell{codes[i], s.attribute};
  s.cursor_column += static_cast<int>(n);
  return n;
}

// Text through the fit rule and the character rule, on the screen or to
// redirected standard output.
void output_text(const Text& text, bool end_line, const std::source_location& where) {
  screen_first_use();
  const auto* codes = reinterpret_cast<const uint8_t*>(text.view().data());
  if (output_redirected()) {
    std::string bytes(text.view());
    if (end_line) bytes.push_back(13);
    output_redirected_write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), where);
    return;
  }
  int room = kColumns - screen().cursor_column + 1;
  // Ten characters at column 75 have room for 6, so they start on a new line. At column 1 a new
  // line would gain nothing, so long text just wraps.
  if (static_cast<int>(text.size()) > room && screen().cursor_column != 1) output_line_end();
  output_put_run(codes, text.size());
  // After a text that exactly fills the row, this line end also settles the pending wrap, so no
  // blank row follows.
  if (end_line) output_put_character(13);
}

}  // namespace

bool output_redirected() { return !state().run.stdout_is_console; }

void output_line_end() {
  ScreenState& s = screen();
  s.cursor_column = 1;
  // From row 25 the cursor steps back to 24 first: a window ending at 24 then scrolls, while any
  // other bottom brings it back to 25.
  if (s.cursor_row == kRows) s.cursor_row = kRows - 1;
  if (s.cursor_row == s.window_bottom) {
    screen_scroll_window();
  } else {
    ++s.cursor_row;
  }
}

void output_put_character(uint8_t code) {
  if (is_control_code(code)) {
    output_control(code);
    return;
  }
  if (screen().cursor_column == kPendingWrap) output_line_end();
  output_copy_run(&code, 1);
}

void output_put_run(const uint8_t* codes, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (is_control_code(codes[i])) {
      output_control(codes[i++]);
      continue;
    }
    size_t run = 1;
    while (i + run < count && !is_control_code(codes[i + run])) ++run;
    while (run > 0) {
      if (screen().cursor_column == kPendingWrap) output_line_end();
      size_t written = output_copy_run(codes + i, run);
      i += written;
      run -= written;
    }
  }
}

void output_redirected_write(const uint8_t* codes, size_t count, std::source_location where) {
  std::string bytes;
  bytes.reserve(count + 8);
  int& column = state().redirected_column;
  for (size_t i = 0; i < count; ++i) {
    // Each code becomes a full pair, so an incoming 13 10 gives two line ends. Other control codes
    // pass through and count as one column.
    if (codes[i] == 10 || codes[i] == 13) {
      bytes += "\r\n";
      column = 1;
    } else {
      bytes.push_back(static_cast<char>(codes[i]));
      ++column;
    }
  }
  if (bytes.empty()) return;
  platform::IoStatus status =
      host().stdout_write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  if (status != platform::IoStatus::Ok) RaiseDeviceError(status, where);
}

void PrintText(const Text& text, std::source_location where) { output_text(text, false, where); }

void PrintLine(const Text& text, std::source_location where) { output_text(text, true, where); }

void PrintSpaces(int16_t count, std::source_location where) {
  screen_first_use();
  bool redirected = output_redirected();
  int c0 = (redirected ? state().redirected_column : screen().cursor_column) - 1;
  int target = c0 + std::max<int>(count, 0) + 1;
  // From column 78, 5 blanks give target 83, which becomes 3: a line end, then 2 blanks. An exact
  // multiple of the width gives 0, which the next line's max turns into the row's start.
  if (target > kColumns) target %= kColumns;
  int t = std::max(target - 1, 0);
  std::string bytes;
  if (t < c0) {
    bytes.push_back(13);  // the line end comes first
    c0 = 0;
  }
  bytes.append(static_cast<size_t>(t - c0), ' ');
  const auto* codes = reinterpret_cast<const uint8_t*>(bytes.data());
  if (redirected) {
    output_redirected_write(codes, bytes.size(), where);
  } else {
    output_put_run(codes, bytes.size());
  }
}

}  // namespace console
