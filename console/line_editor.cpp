#include "console/line_editor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/keyboard.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/text_output.h"
#include "console/unlock.h"

namespace console {
namespace {

using platform::CursorShape;
using platform::KeyEntry;
using platform::KeyKind;

// What a key does in the editor.
enum class EditAction : uint8_t {
  Ordinary,         // the character goes into the pending run
  Nothing,          // Ctrl+Enter: no change, but insert mode ends
  Enter,
  Backspace,
  Delete,
  EraseLine,
  EraseToEnd,
  Home,
  End,
  Left,
  Right,
  WordLeft,
  WordRight,
  Tab,
  InsertSwitch,
  FunctionKeyLine,
  Break,
  Ignore,           // F1-F12: no change and no sound
  Bell,
};

using A = EditAction;

// The character codes 0-31 as the editor takes them; 32-255 are all ordinary.
constexpr std::array<EditAction, 32> kControlActions = {
    A::Bell,         A::Ordinary,  A::WordLeft,        A::Break,      //  0- 3
    A::Ordinary,     A::EraseToEnd, A::WordRight,      A::Bell,       //  4- 7
    A::Backspace,    A::Tab,       A::Nothing,         A::Home,       //  8-11
    A::Bell,         A::Enter,     A::End,             A::Ordinary,   // 12-15
    A::Ordinary,     A::Ordinary,  A::InsertSwitch,    A::Ordinary,   // 16-19
    A::FunctionKeyLine, A::EraseLine, A::Ordinary,     A::Ordinary,   // 20-23
    A::Ordinary,     A::Ordinary,  A::Ordinary,        A::EraseLine,  // 24-27
    A::Right,        A::Left,      A::Bell,            A::Bell,       // 28-31
};

// Extended keys by PC scan code; every key not named here rings the bell.
EditAction editor_extended_action(uint8_t scan_code) {
  if ((scan_code >= 0x3B && scan_code <= 0x44) || scan_code == 0x85 || scan_code == 0x86) return A::Ignore;
  switch (scan_code) {
    case 0x47: return A::Home;
    case 0x4B: return A::Left;
    case 0x4D: return A::Right;
    case 0x4F: return A::End;
    case 0x52: return A::InsertSwitch;
    case 0x53: return A::Delete;
    case 0x73: return A::WordLeft;
    case 0x74: return A::WordRight;
    case 0x75: return A::EraseToEnd;
    default: return A::Bell;  // Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgDn, Alt+letter, ...
  }
}

// The action of a key entry. A line feed read from redirected input ends the
// line like a carriage return, so that text with Unix line ends can be read;
// typed on the keyboard (Ctrl+J, Ctrl+Enter) it still does nothing.
EditAction editor_classify(const KeyEntry& key, EditorRoad road) {
  switch (key.kind) {
    case KeyKind::Character:
      if (key.code == 10 && road != EditorRoad::Keyboard) return A::Enter;
      return key.code < kControlActions.size() ? kControlActions[key.code] : A::Ordinary;
    case KeyKind::Extended: return editor_extended_action(key.code);
    case KeyKind::Break: return A::Break;
    case KeyKind::NoCharacter: break;
    case KeyKind::Mouse: break;  // a click or the wheel changes nothing in the line
    case KeyKind::Text: break;   // comes only while a lock's password is read
  }
  return A::Ignore;
}

// Keys that turn insert mode off before they act.
bool editor_ends_insert(EditAction action) {
  switch (action) {
    case A::Nothing: case A::Enter: case A::EraseLine: case A::EraseToEnd: case A::Home: case A::End:
    case A::Left: case A::Right: case A::WordLeft: case A::WordRight: case A::Break:
      return true;
    default:
      return false;
  }
}

// Words are runs of ASCII letters and digits; everything else separates them.
bool editor_is_word_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The start of the next word after the one under the cursor, or the end of the line.
size_t editor_word_right(const std::string& line, size_t index) {
  while (index < line.size() && editor_is_word_character(line[index])) ++index;
  while (index < line.size() && !editor_is_word_character(line[index])) ++index;
  return index;
}

// The first character of the word before the cursor, or 0.
size_t editor_word_left(const std::string& line, size_t index) {
  while (index > 0 && !editor_is_word_character(line[index - 1])) --index;
  while (index > 0 && editor_is_word_character(line[index - 1])) --index;
  return index;
}

ScreenState& screen() { return state().screen; }  // the console's text screen

// False when both streams are redirected: the screen is then left alone.
bool editor_echoes(const LineEditor& e) { return e.road != EditorRoad::NoEcho; }

// The editor's one signal for a refused key or run; nothing is written.
void editor_bell() { host().display_beep(); }

// The screen cell of character `index`: cells run along the row and go on at
// column 1 of the next row.
CursorPosition editor_cell(const LineEditor& e, size_t index) {
  int linear = (e.field_start.row - 1) * kColumns + (e.field_start.column - 1) + static_cast<int>(index);
  return {linear / kColumns + 1, linear % kColumns + 1};
}

// Scrolls the text window until the cell of `index` lies in it; the field
// moves up a row with each scroll, so the line stays where its text now is.
void editor_scroll_to(LineEditor& e, size_t index) {
  const ScreenState& s = screen();
  while (editor_cell(e, index).row > s.window_bottom && e.field_start.row > s.window_top) {
    screen_scroll_window();
    --e.field_start.row;
  }
}

// Writes a cell of the line straight into the page: the control codes a line
// can hold (1, 4, 15-17, 19, 22-26, 127) show as glyphs and never act.
void editor_put_cell(CursorPosition cell, uint8_t code) {
  ScreenState& s = screen();
  if (cell.row < 1 || cell.row > kRows || cell.column < 1 || cell.column > kColumns) return;
  s.pages[s.active_page][(cell.row - 1) * kColumns + (cell.column - 1)] = Cell{code, s.attribute};
}

// Puts the screen cursor on the cell of the cursor index. Right after a line
// that fills its last column the cursor would hang in the pending wrap; it
// wraps onto the next row at once instead, writing a blank there and
// scrolling when that row is below the window, so it always stands on a
// real cell and the next character has room.
void editor_place_cursor(LineEditor& e) {
  if (!editor_echoes(e)) return;
  editor_scroll_to(e, e.cursor_index);
  CursorPosition cell = editor_cell(e, e.cursor_index);
  if (e.cursor_index > 0 && e.cursor_index == e.line.size() && cell.column == 1) editor_put_cell(cell, ' ');
  screen().cursor_row = cell.row;
  screen().cursor_column = cell.column;
}

// Brings the screen up to date after a change from character `from` on:
// rewrites the line to its end, blanks the cells a shorter line no longer
// uses, and puts the cursor on the cell of its index.
void editor_redraw(LineEditor& e, size_t from, size_t old_length) {
  if (!editor_echoes(e)) return;
  size_t end = std::max(e.line.size(), old_length);
  if (end > from) editor_scroll_to(e, end - 1);
  for (size_t i = from; i < end; ++i) {
    editor_put_cell(editor_cell(e, i), i < e.line.size() ? static_cast<uint8_t>(e.line[i]) : ' ');
  }
  ++e.redraws;
  editor_place_cursor(e);
}

// Places a run at the cursor: over the old characters in overwrite mode, in
// front of them in insert mode. A run that would make the line longer than
// kLineLimit (in overwrite mode only the growth counts) is refused whole.
void editor_type(LineEditor& e, std::string_view run) {
  if (run.empty()) return;
  size_t old_length = e.line.size();
  size_t index = e.cursor_index;
  size_t length = e.insert_mode ? old_length + run.size() : std::max(old_length, index + run.size());
  if (length > kLineLimit) {
    editor_bell();
    return;
  }
  if (e.insert_mode) {
    e.line.insert(index, run);
  } else {
    e.line.replace(index, std::min(run.size(), old_length - index), run);
  }
  e.cursor_index = index + run.size();
  editor_redraw(e, index, old_length);
}

// Removes `count` characters from `first` on; the cursor index is already set.
void editor_remove(LineEditor& e, size_t first, size_t count) {
  if (count == 0) return;
  size_t old_length = e.line.size();
  e.line.erase(first, count);
  editor_redraw(e, first, old_length);
}

// Moves the cursor index and the screen cursor with it.
void editor_move_to(LineEditor& e, size_t index) {
  e.cursor_index = index;
  editor_place_cursor(e);
}

// The keys that delete characters.
void editor_delete(LineEditor& e, EditAction action) {
  size_t length = e.line.size();
  switch (action) {
    case A::Backspace:
      // At index 0 of a non-empty line it takes the character under the cursor.
      if (e.cursor_index > 0) --e.cursor_index;
      editor_remove(e, e.cursor_index, length > 0 ? 1 : 0);
      break;
    case A::Delete:
      editor_remove(e, e.cursor_index, e.cursor_index < length ? 1 : 0);
      break;
    case A::EraseLine:
      e.cursor_index = 0;
      editor_remove(e, 0, length);
      break;
    default:  // erase to end
      editor_remove(e, e.cursor_index, length - e.cursor_index);
      break;
  }
}

// The keys that move the cursor.
void editor_move(LineEditor& e, EditAction action) {
  size_t index = e.cursor_index;
  switch (action) {
    case A::Home: editor_move_to(e, 0); break;
    case A::End: editor_move_to(e, e.line.size()); break;
    case A::Left: if (index > 0) editor_move_to(e, index - 1); break;
    case A::WordLeft: editor_move_to(e, editor_word_left(e.line, index)); break;
    case A::WordRight: editor_move_to(e, editor_word_right(e.line, index)); break;
    default:  // right; at the end of the line it types a blank
      if (index < e.line.size()) {
        editor_move_to(e, index + 1);
      } else {
        e.pending_run.push_back(' ');
      }
      break;
  }
}

// Acts on an editing key (the pending run is already placed); true for Enter.
bool editor_act(LineEditor& e, EditAction action) {
  if (editor_ends_insert(action)) e.insert_mode = false;
  switch (action) {
    case A::Enter:
      // The whole line stands on the screen, the cursor where Enter found it.
      editor_redraw(e, e.cursor_index, e.line.size());
      return true;
    case A::Break:
      // A locked run's prompt cannot be left: its lock command (tmux,
      // screen) would give the terminal back the moment the run ended.
      if (LockHeld()) {
        editor_bell();
        break;
      }
      editor_move_to(e, e.line.size());
      ReportBreak();
    case A::Backspace: case A::Delete: case A::EraseLine: case A::EraseToEnd:
      editor_delete(e, action);
      break;
    case A::Home: case A::End: case A::Left: case A::Right: case A::WordLeft: case A::WordRight:
      editor_move(e, action);
      break;
    case A::Tab:
      // Stops every 8 characters from the start of the line, not the screen column.
      editor_type(e, std::string(8 - e.cursor_index % 8, ' '));
      break;
    case A::InsertSwitch: e.insert_mode = !e.insert_mode; break;
    case A::FunctionKeyLine: screen_set_function_key_line(!screen().function_key_line); break;
    case A::Bell: editor_bell(); break;
    case A::Ordinary: case A::Nothing: case A::Ignore: break;
  }
  return false;
}

// The next byte of redirected standard input as a character key; nullopt at
// its end. The line feed of a carriage return + line feed pair is dropped so
// that the pair ends one line, not two.
std::optional<KeyEntry> editor_read_byte(const std::source_location& where) {
  bool& after_return = state().stdin_return_ended_line;
  for (;;) {
    uint8_t byte = 0;
    platform::IoStatus status = host().stdin_read_byte(byte);
    if (status == platform::IoStatus::EndOfInput) return std::nullopt;
    if (status != platform::IoStatus::Ok) RaiseDeviceError(status, where);
    bool dropped = after_return && byte == 10;
    after_return = byte == 13;
    if (!dropped) return KeyEntry{KeyKind::Character, byte};
  }
}

// The next key, with the cursor shown in the shape of the mode while the
// editor waits for it; nullopt when there is no more input.
std::optional<KeyEntry> editor_next_key(const LineEditor& e, const std::source_location& where) {
  if (e.road != EditorRoad::Keyboard) return editor_read_byte(where);
  screen().editor_cursor = e.insert_mode ? CursorShape::LowerHalf : CursorShape::Underline;
  struct HideCursor {
    ~HideCursor() { screen().editor_cursor = CursorShape::Hidden; }
  } hide_on_every_road_out;
  // A key that is already waiting is taken without putting the screen on the
  // display: a paste reaches the terminal as one frame when the editor waits.
  return keyboard_take(!keyboard_ready());
}

// A key is typed ahead. Redirected input is placed byte by byte, so that a
// long line keeps every character up to the limit.
bool editor_key_ready(const LineEditor& e) { return e.road == EditorRoad::Keyboard && keyboard_ready(); }

}  // namespace

LineEditor editor_start() {
  LineEditor e;
  const RunState& run = state().run;
  if (!run.stdin_is_console) e.road = run.stdout_is_console ? EditorRoad::RedirectedInput : EditorRoad::NoEcho;
  ScreenState& s = screen();
  if (editor_echoes(e) && s.cursor_column == kPendingWrap) {
    output_line_end();
    editor_put_cell({s.cursor_row, s.cursor_column}, ' ');
  }
  e.field_start = {s.cursor_row, std::min(s.cursor_column, kColumns)};
  return e;
}

void editor_place_run(LineEditor& e) {
  std::string run = std::move(e.pending_run);
  e.pending_run.clear();
  editor_type(e, run);
}

bool editor_step(LineEditor& e, std::source_location where) {
  if (!e.pending_run.empty() && !editor_key_ready(e)) editor_place_run(e);
  std::optional<KeyEntry> key = editor_next_key(e, where);
  if (!key) {
    // The end of the input: the cursor goes to the end of the line as End does.
    editor_place_run(e);
    editor_act(e, A::End);
    RaiseError(kInputPastEndOfFile, where);
  }
  EditAction action = editor_classify(*key, e.road);
  if (action == A::Ordinary) {
    if (e.pending_run.size() == kRunLimit) editor_place_run(e);
    e.pending_run.push_back(static_cast<char>(key->code));
    return false;
  }
  editor_place_run(e);
  return editor_act(e, action);
}

std::string editor_read_line(std::source_location where) {
  LineEditor e = editor_start();
  while (!editor_step(e, where)) {
  }
  return std::move(e.line);
}

}  // namespace console
