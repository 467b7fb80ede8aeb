// Code page 437: the glyph of every code of the text screen, and the way back
// from Unicode for keyboard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point that shows the glyph of a cell's code. Codes 1-31
// and 127 are their symbols (a smiling face, a heart, ...); code 0 is a blank.
// Never a control character (C0, DEL or C1).
char32_t cp437_to_unicode(uint8_t code);

// Code points that a terminal acts on instead of showing: C0, DEL and C1.
constexpr bool code_point_is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

// The code whose glyph a typed Unicode character stands for, if any.
// ASCII printable characters map to themselves; C0 controls and DEL are not
// looked up here (they are keys, not glyphs).
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// The code of a character of text (typed, or given on the command line).
// C0 controls and DEL are themselves; other characters go through the
// glyph table, except the glyphs of codes 1-31: in this program those codes
// are keys (Ctrl+C, Enter, Esc) and line controls, so a typed or pasted
// symbol must never become one.
std::optional<uint8_t> cp437_from_text_character(char32_t code_point);

// A UTF-8 sequence being read, byte by byte: the code point so far, the
// continuation bytes still to come, and the range the next one must lie in
// (narrower after some lead bytes, which rules out overlong forms,
// surrogates and code points past U+10FFFF).
struct Utf8Partial {
  char32_t code_point = 0;
  uint8_t remaining = 0;  // 0: the code point is complete
  uint8_t next_low = 0x80;
  uint8_t next_high = 0xBF;
};

// The sequence a lead byte from 0x80 begins; nullopt for a byte that cannot
// lead one (a continuation byte, the overlong leads 0xC0 and 0xC1, 0xF5 and up).
std::optional<Utf8Partial> utf8_lead(uint8_t lead);

// Adds a continuation byte to the sequence; false when the byte is not one
// it can take (the sequence is then invalid or cut short, and the byte is
// not part of it).
bool utf8_continue(Utf8Partial& partial, uint8_t byte);

// The next code point of UTF-8 text at `position`, which moves past it. An
// invalid or cut-off sequence gives nullopt and moves one byte on.
std::optional<char32_t> utf8_next(std::string_view text, size_t& position);

// Appends a code point (at most U+10FFFF) as UTF-8. Inline: the renderer
// writes every glyph through it.
inline void utf8_append(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// True when the whole text is valid UTF-8.
bool utf8_valid(std::string_view text);

// UTF-8 text as code page 437 codes: each character through
// cp437_from_text_character, `missing` for one it has no code for; each
// byte that is not valid UTF-8 is taken as the code it is.
std::string cp437_from_utf8_text(std::string_view utf8, char missing = '?');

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
