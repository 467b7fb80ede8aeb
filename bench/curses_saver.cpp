/*
 * Draws one framed message box on a blank page through curses. The colour mode from curses_colours
 * decides how attributes_of turns PC colours into pairs, made on first use and kept for later
 * boxes. draw keeps a copy of the box it is given, and resize sends that copy through draw again.
 */
#include "bench/curses_saver.h"

#include <curses.h>

#include "platform/palette.h"

namespace bench {
namespace {

// The frame glyphs: corners top-left, top-right, bottom-left, bottom-right, then horizontal, vertical.
constexpr wchar_t kSingle[6] = {0x250C, 0x2510, 0x2514, 0x2518, 0x2500, 0x2502};
constexpr wchar_t kDouble[6] = {0x2554, 0x2557, 0x255A, 0x255D, 0x2550, 0x2551};

void glyph_put(int row, int column, wchar_t glyph, unsigned attributes, int count) {
  const wchar_t text[2] = {glyph, 0};
  cchar_t cell;
  // setcchar takes the colour pair as its own argument, so the attribute word is split into the
  // pair and the rest.
  setcchar(&cell, text, attributes & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attributes)), nullptr);
  if (count == 1) {
    mvadd_wch(row, column, &cell);
  } else {
    mvhline_set(row, column, &cell, count);
  }
}

}  // namespace

CursesColours curses_colours() {
  if (!has_colors()) return CursesColours::None;
  start_color();  // COLORS is known from here on
  if (COLORS > 256) return CursesColours::Direct;  // colour numbers are 24-bit values
  return COLORS >= 16 ? CursesColours::Indexed : CursesColours::Eight;
}

CursesSaver::CursesSaver(CursesColours colours) : colours_(colours) {
  // Keys one at a time, unechoed, and the keypad's (and KEY_RESIZE) decoded.
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  leaveok(stdscr, TRUE);  // the cursor is hidden: no need to put it anywhere
  bkgd(static_cast<chtype>(' ') | attributes_of(7, 0));
}

unsigned CursesSaver::attributes_of(int foreground, int background) {
  if (colours_ == CursesColours::None) return A_NORMAL;
  short& pair = pairs_[foreground][background];
  const bool bold = colours_ == CursesColours::Eight && foreground >= 8;
  // Pair 0 is curses' default pair, so 0 can mark a combination with no pair yet; numbering starts
  // at 1 and reaches at most 128.
  if (pair == 0) {
    pair = ++pairs_made_;
    int fg = platform::colour_swap_order(foreground), bg = platform::colour_swap_order(background);
    if (colours_ == CursesColours::Direct) fg = static_cast<int>(platform::kPalette[foreground]), bg = static_cast<int>(platform::kPalette[background]);
    if (colours_ == CursesColours::Eight) fg &= 7;
    // The extended call takes int colours: a 24-bit palette value would not fit the shorts of
    // init_pair.
    init_extended_pair(pair, fg, bg);
  }
  return static_cast<unsigned>(COLOR_PAIR(pair)) | (bold ? A_BOLD : A_NORMAL);
}

void CursesSaver::box_draw(const CursesBox& box, int row_offset, int column_offset) {
  const wchar_t* g = box.double_frame ? kDouble : kSingle;
  const unsigned a = attributes_of(box.foreground, box.background);
  // From 1-based model places to 0-based screen ones: left 10, width 8 and no offset give columns
  // 9 to 16, with four characters of text in 11 to 14.
  const int top = box.top - 1 + row_offset, left = box.left - 1 + column_offset, right = left + box.width - 1;
  glyph_put(top, left, g[0], a, 1);
  glyph_put(top, left + 1, g[4], a, box.width - 2);
  glyph_put(top, right, g[1], a, 1);
  glyph_put(top + 1, left, g[5], a, 1);
  glyph_put(top + 1, left + 1, L' ', a, 1);
  for (int i = 0; i < box.length; ++i) glyph_put(top + 1, left + 2 + i, box.text[i], a, 1);
  glyph_put(top + 1, right - 1, L' ', a, 1);
  glyph_put(top + 1, right, g[5], a, 1);
  glyph_put(top + 2, left, g[2], a, 1);
  glyph_put(top + 2, left + 1, g[4], a, box.width - 2);
  glyph_put(top + 2, right, g[3], a, 1);
}

void CursesSaver::draw(const CursesBox& box) {
  // resize passes shown_ itself, whose text is already this buffer, so there is nothing to copy.
  if (box.text != shown_text_) {
    shown_ = box;
    shown_.length = box.length < 80 ? box.length : 80;
    for (int i = 0; i < shown_.length; ++i) shown_text_[i] = box.text[i];
    shown_.text = shown_text_;
  }
  erase();
  // Centres the 80 x 25 page: 132 x 43 gives offsets 26 and 9, a smaller screen 0.
  box_draw(box, LINES > 25 ? (LINES - 25) / 2 : 0, COLS > 80 ? (COLS - 80) / 2 : 0);
  refresh();
}

void CursesSaver::resize(int rows, int columns) {
  // Must come before draw, which centres by the LINES and COLS this updates.
  resizeterm(rows, columns);
  draw(shown_);
}

}  // namespace bench
