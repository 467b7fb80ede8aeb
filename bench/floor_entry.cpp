// The floor's facts read from the terminfo entry, apart from the rest, as
// term.h defines macros (columns, lines) that clash with ordinary names.
#include "bench/byte_floor.h"

// After every other header: its macros would rename their members.
#include <curses.h>
#include <term.h>

namespace bench {
namespace {

bool entry_lists(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

}  // namespace

FloorTerminal floor_terminal_of(const char* term, bool truecolor) {
  int error = 0;
  FloorTerminal t;
  if (setupterm(term, -1, &error) != OK) return t;
  const int colours = tigetnum("colors");
  t.colours = truecolor       ? FloorColours::Direct
              : colours >= 16 ? FloorColours::Sixteen
              : colours >= 8  ? FloorColours::Eight
                              : FloorColours::None;
  t.back_colour_erase = tigetflag("bce") > 0;
  t.erase_characters = entry_lists("ech");
  t.erase_line = entry_lists("el");
  t.erase_display = entry_lists("ed");
  t.repeat = entry_lists("rep");
  t.horizontal_position = entry_lists("hpa");
  t.vertical_position = entry_lists("vpa");
  del_curterm(cur_term);
  cur_term = nullptr;
  return t;
}

}  // namespace bench
