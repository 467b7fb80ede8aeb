// Code page 437: the glyph of every code of the text screen, and the way back
// from Unicode for keyboard input.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The Unicode code point that shows the glyph of a cell's code. Codes 1-31
// and 127 are their symbols (a smiling face, a heart, ...); code 0 is a blank.
// Never a control character (C0, DEL or C1).
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph a typed Unicode character stands for, if any.
// ASCII printable characters map to themselves; C0 controls and DEL are not
// looked up here (they are keys, not glyphs).
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// The nearest printable ASCII character (0x20-0x7E) to a code's glyph, for a
// terminal that cannot show the glyph itself. Codes 32-126 are themselves.
char cp437_to_ascii(uint8_t code);

// The byte that draws a frame or shade code in the terminal's DEC line-drawing
// set (selected with ESC ( 0), if the code is one of those. Every frame piece
// maps to the single-line piece of the same shape; the shades and half blocks
// to the checkerboard. The full block is left out: a blank in its colour shows
// it better than any line-drawing glyph.
std::optional<char> cp437_to_line_drawing(uint8_t code);

}  // namespace platform
