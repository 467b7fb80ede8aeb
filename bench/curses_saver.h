// The saver as a curses programmer would write it, the baseline that
// memoban's renderer is judged against: a page of blanks in one colour, the
// box drawn with curses' own calls, erase() and the new box every cycle, so
// that curses works out what changed; resizeterm and a redraw on a resize.
// It uses nothing of the C++ library, so the program built on it
// (memoban_curses_saver) carries only what a C curses program carries.
#pragma once

#include <cstdint>

namespace bench {

// How the terminal shows colours, as curses reports them.
enum class CursesColours : uint8_t {
  None,     // no colours (vt100): glyphs only
  Eight,    // 8 colours (linux): a bright foreground is bold
  Indexed,  // 16 or more palette colours
  Direct,   // 24-bit colours: the exact palette
};

// One box: the model's place and colours, the message as wide characters.
struct CursesBox {
  int top = 1, left = 1;  // model row and column of the top-left corner, 1-based
  int width = 0;          // the text's length + 4
  int foreground = 15;    // PC colour 0-15
  int background = 0;     // PC colour 0-7
  bool double_frame = false;
  const wchar_t* text = nullptr;  // `length` characters
  int length = 0;
};

// What the terminal curses drives can show, its colours started: call
// after initscr or newterm.
CursesColours curses_colours();

class CursesSaver {
 public:
  // Sets up colours, the page and the hidden cursor on the current screen.
  explicit CursesSaver(CursesColours colours);
  // Shows the page with `box` on it (the whole page, curses sends what changed).
  void draw(const CursesBox& box);
  // The terminal is now rows x columns: the last box again, centred anew.
  void resize(int rows, int columns);

 private:
  // The colour pair (and bold) of a PC foreground on a PC background.
  unsigned attributes_of(int foreground, int background);
  void box_draw(const CursesBox& box, int row_offset, int column_offset);

  CursesColours colours_;
  short pairs_[16][8] = {};  // pair number of each foreground on each background; 0: none yet
  short pairs_made_ = 0;
  CursesBox shown_;            // the last box drawn, its text in shown_text_
  wchar_t shown_text_[80] = {};
};

}  // namespace bench
