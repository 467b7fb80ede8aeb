/*
 * Keeps the text screen as pages of cells in the console state and hands the platform whole frames
 * of the visible page. InitConsole records what the display showed and what is still owed;
 * screen_first_use settles that once, before an operation works on the cells. Operations write to
 * the active page, which need not be the one shown, and screen_flush presents the result. If the
 * first-use step ran, RestoreConsole brings back the page and cursor shape of the start and closes
 * the display.
 */
#include "console/screen.h"

#include <algorithm>
#include <span>

#include "console/errors.h"
#include "console/state.h"

namespace console {
namespace {

using platform::CursorShape;
using platform::DisplayInfo;

ScreenState& screen() { return state().screen; }

Page& active_page() { return screen().pages[screen().active_page]; }

// Row 2, column 3 is index 82. Nothing is range-checked: a cursor column of kPendingWrap would
// reach the first cell of the next row.
Cell& cell_at(Page& page, int row, int column) { return page[(row - 1) * kColumns + (column - 1)]; }

// Error 5 unless every given value lies in 0..255.
void check_bytes(std::initializer_list<OptionalValue> values, const std::source_location& where) {
  for (const auto& v : values) {
    if (v && (*v < 0 || *v > 255)) RaiseError(kIllegalFunctionCall, where);
  }
}

// Every cell of every page blank with attribute 7, every remembered cursor home.
void screen_reset_display() {
  ScreenState& s = screen();
  for (Page& page : s.pages) page.fill(Cell{32, 7});
  for (CursorPosition& c : s.remembered_cursor) c = CursorPosition{};
  s.cursor_row = 1;
  s.cursor_column = 1;
  s.surroundings_kept = false;
}

// The bottom row after a clear: the function-key line while it is on, else blanks.
void screen_clear_bottom_row() {
  if (screen().function_key_line) {
    screen_draw_function_key_line();
  } else {
    screen_blank_rows(kRows, kRows, screen().attribute);
  }
}

// The shape the display shows for the cursor in the model's current state.
CursorShape screen_cursor_shape() {
  const ScreenState& s = screen();
  if (s.editor_cursor != CursorShape::Hidden) return s.editor_cursor;
  if (!s.cursor_visible) return CursorShape::Hidden;
  // Scan lines of an 8-line cell: a thin line at the bottom is an underline,
  // a shape from the middle down the lower half, anything taller a block.
  int first = std::min<int>(s.cursor_first, s.cursor_last);
  // Taking the smaller line lets a reversed pair work: 7 and 3 give LowerHalf, 6 and 7 Underline,
  // 0 and 7 Block.
  if (first >= 6) return CursorShape::Underline;
  if (first >= 3) return CursorShape::LowerHalf;
  return CursorShape::Block;
}

platform::DisplayFrame screen_frame() {
  const ScreenState& s = screen();
  platform::DisplayFrame frame;
  frame.cells = s.pages[s.visible_page];
  frame.cursor = screen_cursor_shape();
  frame.cursor_row = s.cursor_row;
  // A pending wrap leaves the column at 81, which no cell has, so the frame shows the cursor on
  // column 80.
  frame.cursor_column = std::min(s.cursor_column, kColumns);
  frame.border = s.border;
  frame.surroundings = s.surroundings_kept;
  return frame;
}

// The state a SetScreenMode call asks for: each omitted value taken from the
// current state, except that a mode given alone switches colour on and an
// active page given alone is also shown.
struct ModeRequest {
  int mode;
  bool colour_switch;
  int active_page;
  int visible_page;
};

ModeRequest screen_mode_request(OptionalValue mode, OptionalValue colour, OptionalValue active,
                                OptionalValue visible) {
  const ScreenState& s = screen();
  ModeRequest r;
  r.mode = mode ? *mode : s.mode;
  r.colour_switch = colour ? (*colour != 0) : (mode ? true : s.colour_switch);
  r.active_page = active ? *active : s.active_page;
  // From pages 0 and 0, an active page of 2 alone gives 2 and 2, while a visible page of 1 alone
  // gives 0 and 1.
  r.visible_page = visible ? *visible : (active ? r.active_page : s.visible_page);
  return r;
}

}  // namespace

void screen_first_use() {
  ConsoleState& st = state();
  if (st.start.first_use_done) return;
  st.start.first_use_done = true;
  // InitConsole sets at most one of the two debts: the reset for a mode it can't take over, the
  // scroll otherwise.
  if (st.start.reset_due) screen_reset_display();
  if (st.start.scroll_due) {
    // The scroll blanks its new row in the current attribute, so 7 is lent for the call and the
    // old value put back.
    uint8_t attribute = st.screen.attribute;
    st.screen.attribute = 7;
    screen_scroll_window();
    st.screen.attribute = attribute;
  }
  st.screen.border = 0;
  // Taken after the reset or scroll, so that RestoreConsole does not count those as changes made
  // by the program.
  st.start.visible_at_start = st.screen.pages[st.screen.visible_page];
}

void screen_blank_rows(int first, int last, uint8_t attribute) {
  Page& page = active_page();
  // The end is exclusive: rows 25 to 25 fill indexes 1920 to 1999.
  std::fill(page.begin() + (first - 1) * kColumns, page.begin() + last * kColumns, Cell{32, attribute});
}

void screen_scroll_window() {
  ScreenState& s = screen();
  Page& page = active_page();
  auto window_begin = page.begin() + (s.window_top - 1) * kColumns;
  auto window_end = page.begin() + s.window_bottom * kColumns;
  // Copying forwards is right for this overlap, since the target lies before the source. With the
  // window at 1 to 24, rows 2 to 24 land on 1 to 23; a one-row window moves nothing and is just
  // blanked.
  std::move(window_begin + kColumns, window_end, window_begin);
  screen_blank_rows(s.window_bottom, s.window_bottom, s.attribute);
  if (s.active_page == s.visible_page) host().display_scrolled(s.window_top, s.window_bottom);
}

void screen_draw_function_key_line() {
  screen_blank_rows(kRows, kRows, screen().attribute);
  Page& page = active_page();
  for (int key = 1; key <= 10; ++key) {
    // Each key has eight columns: key 1 starts at 1, key 10 at 73 with its second digit at 74.
    // Only the codes are written, so the attribute set by the blanking stays.
    int column = 8 * (key - 1) + 1;
    if (key == 10) {
      cell_at(page, kRows, column).ch = '1';
      cell_at(page, kRows, column + 1).ch = '0';
    } else {
      cell_at(page, kRows, column).ch = static_cast<uint8_t>('0' + key);
    }
  }
}

void screen_set_function_key_line(bool on) {
  // The flag also makes later clears redraw the line, and stops MoveCursor from taking the bottom
  // row unless the window reaches it.
  screen().function_key_line = on;
  if (on) {
    screen_draw_function_key_line();
  } else {
    screen_blank_rows(kRows, kRows, screen().attribute);
  }
}

void screen_flush() { host().display_present(screen_frame()); }

void InitConsole() {
  ConsoleState& st = state();
  DisplayInfo found = host().display_probe();
  ScreenState& s = st.screen;
  st.start.mode = found.mode;
  st.start.shown_page = found.shown_page;
  st.start.cursor_first = found.cursor_first;
  st.start.cursor_last = found.cursor_last;
  // At least 1 keeps the page clamp below valid, and at most kMaxPages keeps every page number
  // inside the arrays.
  s.page_count = std::clamp(found.page_count, 1, kMaxPages);
  s.mode = 0;
  s.colour_switch = found.mode != DisplayInfo::Mode::BlackWhiteText;
  s.active_page = s.visible_page = std::clamp(found.shown_page, 0, s.page_count - 1);
  for (Page& page : s.pages) page.fill(Cell{32, 7});
  // Content is taken over only when it covers the full page; otherwise the page stays blank and
  // the surroundings are not kept.
  if (found.shown_content.size() == platform::kCellCount) {
    std::copy(found.shown_content.begin(), found.shown_content.end(), s.pages[s.visible_page].begin());
    s.surroundings_kept = true;
  }
  s.cursor_first = found.cursor_first;
  s.cursor_last = found.cursor_last;
  if (found.mode == DisplayInfo::Mode::Untakeable) {
    st.start.reset_due = true;
    s.cursor_row = s.cursor_column = 1;
  } else {
    s.cursor_row = std::clamp(found.cursor_row, 1, kRows);
    s.cursor_column = std::clamp(found.cursor_column, 1, kColumns);
    // The window ends one row above the bottom, so a cursor on row 25 moves to 24. The matching
    // scroll waits for the first-use step.
    if (s.cursor_row == kRows) {
      s.cursor_row = kRows - 1;
      st.start.scroll_due = true;
    }
  }
  // Every page starts from the cursor found, so a first switch to another page keeps the position.
  for (CursorPosition& c : s.remembered_cursor) c = {s.cursor_row, s.cursor_column};
}

void RestoreConsole() {
  ConsoleState& st = state();
  // A run without any first-use step has nothing to undo and never reaches display_close.
  if (!st.start.first_use_done) return;
  ScreenState& s = st.screen;
  bool found_colour = st.start.mode != DisplayInfo::Mode::BlackWhiteText;
  if (st.start.mode == DisplayInfo::Mode::Untakeable || s.colour_switch != found_colour) {
    screen_reset_display();
  }
  int page = std::clamp(st.start.shown_page, 0, s.page_count - 1);
  // Must come before the blanking below, which writes to the active page.
  s.active_page = s.visible_page = page;
  if (s.function_key_line) {
    s.function_key_line = false;
    screen_blank_rows(kRows, kRows, 7);
  }
  s.cursor_visible = true;
  // An editor cursor would override the model's, so it is hidden to let the restored shape show.
  s.editor_cursor = CursorShape::Hidden;
  s.cursor_first = st.start.cursor_first;
  s.cursor_last = st.start.cursor_last;
  // Only cells are compared: a program that merely moved the cursor or set the border counts as
  // unchanged.
  bool changed = s.pages[s.visible_page] != st.start.visible_at_start && st.run.after_hand_back.empty() &&
                 !st.run.input_ended;
  host().display_close(screen_frame(), changed);
}

void SetScreenMode(OptionalValue mode, OptionalValue colour, OptionalValue active, OptionalValue visible,
                   std::source_location where) {
  screen_first_use();
  if (!mode && !colour && !active && !visible) RaiseError(kIllegalFunctionCall, where);
  check_bytes({mode, colour, active, visible}, where);
  ScreenState& s = screen();
  ModeRequest r = screen_mode_request(mode, colour, active, visible);
  // A request that matches the current state ends here, leaving colours, window and cursor alone.
  if (r.mode == s.mode && r.colour_switch == s.colour_switch && r.active_page == s.active_page &&
      r.visible_page == s.visible_page) {
    return;
  }
  bool pages_given = active || visible;
  // A change of colour switch without page numbers goes back to page 0, even from page 2.
  if ((r.mode != s.mode || r.colour_switch != s.colour_switch) && !pages_given) r.active_page = r.visible_page = 0;
  if (r.mode != 0) RaiseError(kIllegalFunctionCall, where);
  s.foreground = 7;
  s.background = 0;
  s.attribute = 7;
  if (r.active_page >= s.page_count || r.visible_page >= s.page_count) RaiseError(kIllegalFunctionCall, where);
  s.window_top = 1;
  s.window_bottom = kRows - 1;
  bool switch_changed = r.colour_switch != s.colour_switch;
  s.colour_switch = r.colour_switch;
  // Saved under the old active page, so this must precede the switch. Leaving page 0 at row 5,
  // column 10 and returning later finds the cursor there again.
  s.remembered_cursor[s.active_page] = {s.cursor_row, s.cursor_column};
  s.active_page = r.active_page;
  s.visible_page = r.visible_page;
  // A monochrome display shows nothing different for the colour switch.
  if ((mode || colour) && switch_changed && state().start.mode != DisplayInfo::Mode::MonochromeText) {
    // The reset also homes the cursor positions remembered for all pages, so the load below gives
    // row 1, column 1. The bottom row is then drawn on the new active page.
    screen_reset_display();
    screen_clear_bottom_row();
  }
  s.cursor_row = s.remembered_cursor[s.active_page].row;
  s.cursor_column = s.remembered_cursor[s.active_page].column;
}

void CopyPage(int16_t source, int16_t destination, std::source_location where) {
  screen_first_use();
  ScreenState& s = screen();
  if (source < 0 || source >= s.page_count || destination < 0 || destination >= s.page_count) {
    RaiseError(kIllegalFunctionCall, where);
  }
  if (source == destination) return;
  // Codes and attributes are copied, but the cursor remembered for each page stays its own.
  s.pages[destination] = s.pages[source];
}

void SetWindowTitle(const Text& title) {
  const std::string_view bytes = title.view();
  // The span borrows the bytes of title and holds only while title lives.
  host().display_title(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void ClearScreen(int16_t kind, std::source_location where) {
  screen_first_use();
  if (kind < -1 || kind > 2) RaiseError(kIllegalFunctionCall, where);
  if (kind == 1) return;
  ScreenState& s = screen();
  // Kind 0 blanks rows 1 to 24 whatever the window is; -1 and 2 blank the window only. Kind 2
  // alone leaves the bottom row as it is, and the cursor goes to the window's top in each case.
  if (kind == 0) {
    screen_blank_rows(1, kRows - 1, s.attribute);
  } else {
    screen_blank_rows(s.window_top, s.window_bottom, s.attribute);
  }
  if (kind != 2) screen_clear_bottom_row();
  s.cursor_row = s.window_top;
  s.cursor_column = 1;
  // A cleared screen is the program's own: the border shows around it from now on.
  if (s.active_page == s.visible_page) s.surroundings_kept = false;
}

void SetColor(OptionalValue foreground, OptionalValue background, OptionalValue border,
              std::source_location where) {
  screen_first_use();
  if (!foreground && !background && !border) RaiseError(kIllegalFunctionCall, where);
  check_bytes({foreground, background, border}, where);
  if ((foreground && *foreground > 31) || (background && *background > 15) || (border && *border > 15)) {
    RaiseError(kIllegalFunctionCall, where);
  }
  ScreenState& s = screen();
  if (foreground) s.foreground = static_cast<uint8_t>(*foreground);
  if (background) s.background = static_cast<uint8_t>(*background);
  if (border) s.border = static_cast<uint8_t>(*border);
  // Computed from the stored colours, so an omitted value still counts. Foreground 20 on
  // background 9 gives 128 + 16 + 4 = 148; the largest result, 255, still fits the byte.
  s.attribute = static_cast<uint8_t>((s.foreground >= 16 ? 128 : 0) + 16 * (s.background % 8) + s.foreground % 16);
}

void MoveCursor(OptionalValue row, OptionalValue column, OptionalValue cursor_visible, OptionalValue first_scan_line,
                OptionalValue last_scan_line, std::source_location where) {
  check_bytes({row, column, cursor_visible, first_scan_line, last_scan_line}, where);
  // A last scan line is accepted only together with a first one.
  if ((cursor_visible && *cursor_visible > 1) || (first_scan_line && *first_scan_line > 31) ||
      (last_scan_line && (*last_scan_line > 31 || !first_scan_line))) {
    RaiseError(kIllegalFunctionCall, where);
  }
  ScreenState& s = screen();
  // The shape values take effect before the row and column are tested.
  if (cursor_visible) s.cursor_visible = *cursor_visible == 1;
  if (first_scan_line) {
    s.cursor_first = static_cast<uint8_t>(*first_scan_line);
    // A first line given alone serves as both ends: 7 gives 7 to 7.
    s.cursor_last = static_cast<uint8_t>(last_scan_line ? *last_scan_line : *first_scan_line);
  }
  if (row) {
    bool in_window = *row >= s.window_top && *row <= s.window_bottom;
    bool bottom_row = *row == kRows && !s.function_key_line;
    if (*row == 0 || !(in_window || bottom_row)) RaiseError(kIllegalFunctionCall, where);
  }
  if (column && (*column < 1 || *column > kColumns)) RaiseError(kIllegalFunctionCall, where);
  // Has to run before the two writes, because a reset still due would home the cursor and undo
  // them.
  screen_first_use();
  if (row) s.cursor_row = *row;
  if (column) s.cursor_column = *column;
}

int16_t ScreenCharAt(int16_t row, int16_t column, int16_t kind, std::source_location where) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns || kind < 0 || kind > 255) {
    RaiseError(kIllegalFunctionCall, where);
  }
  // The cell is read after this step, since a reset or scroll still due changes what it holds.
  screen_first_use();
  const Cell& cell = cell_at(active_page(), row, column);
  if (kind != 0) return cell.attr;
  return cell.ch == 0 ? 32 : cell.ch;
}

}  // namespace console
