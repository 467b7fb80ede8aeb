// The console state: the values the console layer keeps for one run (the
// string store is console/text.cpp's own). Operations reach it through
// console::state(); the run and the tests start from a fresh state with
// console::ResetConsole() (run_program.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace console {

using platform::Cell;

inline constexpr int kColumns = platform::kColumns;  // W
inline constexpr int kRows = platform::kRows;        // H
inline constexpr int kPendingWrap = kColumns + 1;    // column after a write into column W
inline constexpr int kMaxPages = 8;

using Page = std::array<Cell, platform::kCellCount>;

struct CursorPosition {
  int row = 1;
  int column = 1;
};

// The text screen: pages, cursor, colour, text window, function-key line.
struct ScreenState {
  std::array<Page, kMaxPages> pages{};
  int page_count = 8;          // last page number + 1, from the page table
  int mode = 0;                // the one screen mode, text mode 0
  bool colour_switch = true;   // off: the black-and-white variant
  int active_page = 0;         // written, cleared, scrolled and read back
  int visible_page = 0;        // shown on the display
  int cursor_row = 1;          // 1 .. kRows
  int cursor_column = 1;       // 1 .. kPendingWrap (kPendingWrap: the pending wrap)
  bool cursor_visible = false; // only MoveCursor's third value changes it
  uint8_t cursor_first = 6;    // cursor shape, first and last scan line
  uint8_t cursor_last = 7;
  uint8_t foreground = 7;      // 0-31 (16-31 blink)
  uint8_t background = 0;      // 0-15 (8-15 show as 0-7)
  uint8_t border = 0;          // 0-15, the frame around the text area
  uint8_t attribute = 7;       // derived by SetColor from foreground and background
  int window_top = 1;          // the text window: rows that line ends scroll
  int window_bottom = kRows - 1;
  bool function_key_line = false;
  // The user's own screen stays shown around the text area: from a start
  // whose screen was read back until the visible page is first cleared.
  bool surroundings_kept = false;
  std::array<CursorPosition, kMaxPages> remembered_cursor{};
  // The cursor that line input shows while it waits for a key (Hidden when
  // no line is being edited); it overrides the hidden model cursor.
  platform::CursorShape editor_cursor = platform::CursorShape::Hidden;
};

// What InitConsole found, and what the first-use step still owes.
struct StartFacts {
  platform::DisplayInfo::Mode mode = platform::DisplayInfo::Mode::ColourText;
  int shown_page = 0;
  uint8_t cursor_first = 6;
  uint8_t cursor_last = 7;
  bool reset_due = false;      // a display reset at the first-use step
  bool scroll_due = false;     // a one-row scroll of the text window at first use
  bool first_use_done = false; // the first console operation has run
  Page visible_at_start{};     // the visible page right after the first-use step
};

// The run: how it started, how it ends, and what it owes the user at the end.
struct RunState {
  bool running = false;              // true from the entry of the main routine
  bool stdin_is_console = true;
  bool stdout_is_console = true;
  int error_number = 0;              // 0, an error 1-255, or kBreakMarker
  int exit_status = 0;
  std::vector<std::string> arguments;  // argv[1..], for the command-line text
  // Reports that standard output refused, for standard error once the
  // terminal is handed back (empty: none). While one waits, the final page
  // does not replace the user's screen, so the report stands beside what the
  // user had.
  std::string after_hand_back;
  // The run ended at the end of its input (a redirected standard input, a
  // terminal that hung up), not at a key: nothing of its page is for the
  // user, whose screen from the start comes back as after a key.
  bool input_ended = false;
};
inline constexpr int kBreakMarker = 0x100;

// A locked run: what the last check of the password said, and how many
// checks have failed. The password itself is never kept here (unlock.cpp
// holds it in its one fixed buffer).
struct LockState {
  std::vector<std::string> notes;  // the lines the service sent during the last check (code page 437)
  std::string question;            // a further question of the check being asked now; "": none
  int failures = 0;                // checks that failed so far in this run
  int64_t service_delay_ns = 0;    // the wait the service asked for after the last failure; 0: none
};

// Everything else the operations keep.
struct ConsoleState {
  platform::Platform* platform = nullptr;
  ScreenState screen;
  StartFacts start;
  RunState run;
  LockState lock;
  int redirected_column = 1;     // column of redirected output, counted from what was written
  // Line input ended a line at a carriage return read from redirected
  // standard input: a line feed right after it belongs to that line end.
  bool stdin_return_ended_line = false;
  uint32_t random_state = 327680;  // the 24-bit generator state
};

// The one console state of the process.
ConsoleState& state();

// The platform of the current run.
inline platform::Platform& host() { return *state().platform; }

}  // namespace console
