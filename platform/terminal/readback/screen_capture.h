// What tmux, GNU screen and the Linux console hand back of the screen they
// show, turned into cells of the text screen. Pure functions of the bytes:
// nothing here runs a program or opens a file, so the tests and the fuzz
// target feed them whatever they like.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// No real terminal is larger; a report beyond this is taken as garbage.
inline constexpr int kCaptureMaxSide = 1000;

// The whole terminal as a source handed it back (not only the text area).
struct TerminalCapture {
  int rows = 0;             // 1 .. kCaptureMaxSide
  int columns = 0;          // 1 .. kCaptureMaxSide
  std::vector<Cell> cells;  // rows x columns, row-major
  int cursor_row = 1;       // 1 .. rows
  int cursor_column = 1;    // 1 .. columns
  std::string device;       // the terminal device the source says it shows; empty: not said
  // The cell at a terminal position (1-based); a blank with attribute 7 outside.
  Cell at(int row, int column) const;
};

// tmux: the reply of `display-message -p "#{cursor_x} #{cursor_y}
// #{pane_width} #{pane_height} #{pane_tty}"` on the first line, then the
// lines of `capture-pane -p -e -N`, with their SGR colours; `device` is the
// pane's terminal. nullopt for garbage or a cut-off capture. `rest`, when
// given, is set to what follows the capture's last line.
std::optional<TerminalCapture> capture_from_tmux(std::string_view output, std::string_view* rest = nullptr);

// GNU screen: its hardcopy of a window of `rows` x `columns` (characters
// only; UTF-8 when the whole copy is valid UTF-8, else one byte per cell as
// Latin-1). A hardcopy does not say where the cursor is: it is taken to be
// at the start of the row after the last one with text, where a shell that
// just ran the program leaves it. nullopt for a size no terminal has.
std::optional<TerminalCapture> capture_from_screen(std::string_view hardcopy, int rows, int columns);

// The Linux console: a /dev/vcsaN image (rows, columns, cursor column and
// row from 0, then a code page 437 character and an attribute per cell).
// nullopt for a short image or one without cells.
std::optional<TerminalCapture> capture_from_vcsa(std::string_view image);

// The nearest of the palette colours 0 .. count - 1 to a 0xRRGGBB colour.
int colour_nearest(uint32_t rgb, int count);

// The 80 x 25 text area of a capture whose top-left cell is terminal row
// row_offset + 1, column column_offset + 1 (the place the renderer shows
// it): kCellCount cells, blanks with attribute 7 where the capture has none.
std::vector<Cell> capture_window(const TerminalCapture& capture, int row_offset, int column_offset);

}  // namespace platform
