#include "tests/support/pty/terminal_state.h"

#include <string_view>

namespace testing_support {

namespace {

// The bytes the emulator sends for what `press` does on its keyboard.
std::string answer_to(PtyTerminal& terminal, void (*press)(VTerm*)) {
  const size_t before = terminal.replies().size();
  press(terminal.vterm());
  return terminal.replies().substr(before);
}

// The character shown in a cell (0 for none).
uint32_t char_at(const PtyTerminal& terminal, int row, int column) { return terminal.cell(row, column).chars[0]; }

// Autowrap: a character written past the last column goes on to the next row.
bool autowrap_on(PtyTerminal& terminal) {
  terminal.prefill("\x1b[1;1H" + std::string(static_cast<size_t>(terminal.columns()), 'w') + "W");
  return char_at(terminal, 1, 0) == 'W';
}

// The scroll region: a line feed on the bottom row scrolls the whole screen,
// so the top row's text moves off it.
bool whole_screen_scrolls(PtyTerminal& terminal) {
  const int bottom = terminal.rows();
  terminal.prefill("\x1b[1;1H\x1b[2KTOP\x1b[2;1H\x1b[2KSECOND\x1b[" + std::to_string(bottom) + ";1H\n");
  return char_at(terminal, 0, 0) == 'S';
}

// Colours and character set: text written now has the default colours, no
// attributes, and ASCII letters show as themselves (the line-drawing set
// would show "q" as a horizontal line).
std::vector<std::string> pen_left_changed(PtyTerminal& terminal) {
  terminal.prefill("\x1b[3;1Hq");
  const VTermScreenCell cell = terminal.cell(2, 0);
  std::vector<std::string> changed;
  if (cell.chars[0] != 'q') changed.push_back("a line-drawing character set selected");
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) changed.push_back("colours set");
  if (cell.attrs.bold || cell.attrs.underline || cell.attrs.blink || cell.attrs.reverse) {
    changed.push_back("attributes set");
  }
  return changed;
}

}  // namespace

std::vector<std::string> terminal_left_changed(PtyTerminal& terminal) {
  std::vector<std::string> changed;
  const auto expect = [&](bool back, const char* otherwise) {
    if (!back) changed.emplace_back(otherwise);
  };
  expect(!terminal.alternate_screen(), "on the alternate screen");
  expect(terminal.cursor_visible(), "cursor hidden");
  expect(terminal.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK && terminal.cursor_blink(),
         "cursor not in its default shape");
  expect(terminal.cursor_colour().empty(), "cursor colour set");
  // Bracketed paste: only with the mode on does a paste start with its marker.
  expect(answer_to(terminal, [](VTerm* vt) { vterm_keyboard_start_paste(vt); }).empty(), "bracketed paste on");
  answer_to(terminal, [](VTerm* vt) { vterm_keyboard_end_paste(vt); });
  // Keypad transmit: the cursor keys send SS3 and the keypad its own codes
  // only in application mode.
  expect(answer_to(terminal, [](VTerm* vt) { vterm_keyboard_key(vt, VTERM_KEY_UP, VTERM_MOD_NONE); }) == "\x1b[A",
         "cursor keys in application mode");
  expect(answer_to(terminal, [](VTerm* vt) { vterm_keyboard_key(vt, VTERM_KEY_KP_1, VTERM_MOD_NONE); }) == "1",
         "keypad in application mode");
  expect(terminal.mouse() == VTERM_PROP_MOUSE_NONE, "mouse reported");
  expect(autowrap_on(terminal), "autowrap off");
  expect(whole_screen_scrolls(terminal), "scroll region not the whole screen");
  for (std::string& pen : pen_left_changed(terminal)) changed.push_back(std::move(pen));
  return changed;
}

}  // namespace testing_support
