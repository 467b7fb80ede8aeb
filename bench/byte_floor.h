// The floor beside the byte counts: the shortest bytes found that turn one
// saver picture into the next, by a search over the ways of sending each
// run of changed cells (glyphs, REP, ECH, EL, ED) and the cheapest cursor
// move and colour change before each, in row order, with the sequences the
// terminal takes. It is an encoding, not an estimate: the benchmark
// feeds it to libvterm and checks that it shows the same picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A glyph that stands for a cell whose content is not known.
inline constexpr uint32_t kFloorUnknown = 0xFFFFFFFF;

// A cell as the floor writes it: a blank has foreground 0.
struct FloorCell {
  uint32_t glyph = ' ';
  uint8_t foreground = 0;  // PC colour 0-15
  uint8_t background = 0;  // PC colour 0-7
  friend bool operator==(const FloorCell&, const FloorCell&) = default;
};

enum class FloorColours : uint8_t {
  None,     // no colours: no SGR at all, erasing is exact
  Eight,    // 30-37 / 40-47, a bright foreground as bold
  Sixteen,  // the aixterm 90-97 too
  Direct,   // 24-bit colour, the exact palette
};

// The sequences the floor may send besides CUP, CUU/CUD/CUF/CUB, CR, LF and BS.
struct FloorTerminal {
  FloorColours colours = FloorColours::Sixteen;
  bool back_colour_erase = false;  // erasing fills with the current background
  bool erase_characters = false;   // ECH
  bool erase_line = true;          // EL
  bool erase_display = true;       // ED
  bool repeat_ascii = false;       // REP repeats an ASCII glyph
  bool repeat_other = false;       // REP repeats any other glyph
  bool horizontal_position = false;  // HPA
  bool vertical_position = false;    // VPA
  // Whether what follows a REP may count on how far it went. False: the
  // renderer's rule, as a terminal that takes REP for another glyph (or
  // not at all) would put the rest of the row elsewhere; the next glyph or
  // erase comes after a move that does not start from the REP's end.
  bool repeat_reach_trusted = true;
};

// What the terminal's drawing state is; -1: not known.
struct FloorPen {
  int foreground = -1, background = -1, bold = -1;
  int row = -1, column = -1;  // 1-based
};

struct FloorResult {
  std::string bytes;  // the shortest found
  FloorPen end;       // the drawing state after them
};

// The shortest bytes found from the picture `from` to `to` (rows x columns,
// row-major), starting in drawing state `start`.
FloorResult floor_encode(const FloorTerminal& terminal, int rows, int columns, const std::vector<FloorCell>& from,
                         const std::vector<FloorCell>& to, FloorPen start);

}  // namespace bench
