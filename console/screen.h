// The text screen: pages of 80 x 25 cells, the cursor, the current colour,
// the text window and the function-key line. Every operation checks its
// values before anything changes and raises error 5 at the caller's call site.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>

#include "console/text.h"

namespace console {

using OptionalValue = std::optional<int16_t>;

void SetScreenMode(OptionalValue mode, OptionalValue colour_switch = std::nullopt,
                   OptionalValue active_page = std::nullopt, OptionalValue visible_page = std::nullopt,
                   std::source_location where = std::source_location::current());
void CopyPage(int16_t source, int16_t destination,
              std::source_location where = std::source_location::current());
// kind -1 (omitted), 0, 1 or 2.
void ClearScreen(int16_t kind = -1, std::source_location where = std::source_location::current());
void SetColor(OptionalValue foreground, OptionalValue background = std::nullopt,
              OptionalValue border = std::nullopt,
              std::source_location where = std::source_location::current());
void MoveCursor(OptionalValue row, OptionalValue column = std::nullopt,
                OptionalValue cursor_visible = std::nullopt, OptionalValue first_scan_line = std::nullopt,
                OptionalValue last_scan_line = std::nullopt,
                std::source_location where = std::source_location::current());
// The character code (kind 0) or the attribute (other kinds) of a cell of the
// active page; code 0 reads back as 32.
int16_t ScreenCharAt(int16_t row, int16_t column, int16_t kind = 0,
                     std::source_location where = std::source_location::current());

// The terminal's window title shows `title` while the program runs (where
// the terminal can give the user's own back at the end).
void SetWindowTitle(const Text& title);
// Called by the run (run_program.cpp) only.
void InitConsole();
void RestoreConsole();

// --- for the other console modules ------------------------------------------

// The first-use step, once per run, at the start of the first console operation.
void screen_first_use();
// Scrolls the text window of the active page up one row; the new bottom row
// of the window is blanks in the current attribute.
void screen_scroll_window();
// Fills the cells of rows first..last of the active page with blanks in the
// given attribute.
void screen_blank_rows(int first, int last, uint8_t attribute);
// Draws the function-key line on the bottom row in the current attribute.
void screen_draw_function_key_line();
// Switches the function-key line on (drawn) or off (bottom row blanked).
void screen_set_function_key_line(bool on);
// Puts the visible page on the display: the program is about to wait or end.
void screen_flush();

}  // namespace console
