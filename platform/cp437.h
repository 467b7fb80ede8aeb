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

}  // namespace platform
