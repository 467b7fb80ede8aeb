#include "bench/byte_floor.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/palette.h"

namespace bench {
namespace {

void utf8_put(uint32_t glyph, std::string& out) {
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

// CSI n final, n left out where it is 1 and `omit_one`.
std::string csi(int n, char final, bool omit_one) {
  return "\x1b[" + (omit_one && n == 1 ? std::string() : std::to_string(n)) + final;
}

bool is_blank(const FloorCell& cell) { return cell.glyph == ' '; }

// --- colours ---------------------------------------------------------------

std::string colour_param(const FloorTerminal& t, int colour, bool background) {
  if (t.colours == FloorColours::Direct) {
    // Black and white are exact in the 256-colour cube, and shorter.
    if (colour == 0 || colour == 15) return std::string(background ? "48;5;" : "38;5;") + (colour ? "231" : "16");
    const uint32_t rgb = platform::kPalette[colour];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
  }
  const int ansi = platform::colour_swap_order(colour);
  if (t.colours == FloorColours::Eight || ansi < 8) return std::to_string((background ? 40 : 30) + (ansi & 7));
  return std::to_string((background ? 100 : 90) + (ansi & 7));
}

// The SGR that brings `pen` to draw `look` (its background alone for an
// erase or a blank), trying a reset too where that is shorter.
std::string sgr_for(const FloorTerminal& t, FloorPen& pen, const FloorCell& look) {
  if (t.colours == FloorColours::None) return {};
  const bool glyph = !is_blank(look);
  const int bold = t.colours == FloorColours::Eight && glyph ? (look.foreground >= 8) : pen.bold;
  auto params_of = [&](const FloorPen& from, bool reset) {
    std::string params = reset ? "0" : "";
    auto add = [&params](const std::string& p) { params += (params.empty() ? "" : ";") + p; };
    if (bold == 1 && from.bold != 1) add("1");
    if (bold == 0 && from.bold == 1 && !reset) add("22");
    if (glyph && from.foreground != look.foreground) add(colour_param(t, look.foreground, false));
    if (from.background != look.background) add(colour_param(t, look.background, true));
    return params;
  };
  std::string params = params_of(pen, false);
  if (bold == 0 && pen.bold == 1) {
    const std::string reset = params_of(FloorPen{}, true);
    if (reset.size() < params.size()) params = reset, pen.foreground = -1;
  }
  if (glyph) pen.foreground = look.foreground;
  pen.background = look.background;
  pen.bold = bold;
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

// True when writing `cell` again with `pen` shows it unchanged.
bool pen_fits(const FloorTerminal& t, const FloorPen& pen, const FloorCell& cell) {
  if (cell.glyph == kFloorUnknown) return false;
  if (t.colours == FloorColours::None) return true;
  if (pen.background != cell.background) return false;
  if (is_blank(cell)) return true;
  const bool bold_ok = t.colours != FloorColours::Eight || pen.bold == (cell.foreground >= 8);
  return pen.foreground == cell.foreground && bold_ok;
}

// --- moves -------------------------------------------------------------------

std::string shorter(const std::string& a, const std::string& b) { return b.size() < a.size() ? b : a; }

// The cheapest step down or up to `row`, the column kept; "\x7f" when none.
std::string step_vertical(const FloorTerminal& t, const FloorPen& pen, int row) {
  std::string best = "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f";
  if (pen.row == row) return "";
  if (pen.row > 0 && row > pen.row) best = shorter(std::string(static_cast<size_t>(row - pen.row), '\n'), csi(row - pen.row, 'B', true));
  if (pen.row > 0 && row < pen.row) best = csi(pen.row - row, 'A', true);
  if (t.vertical_position) best = shorter(best, csi(row, 'd', false));
  return best;
}

// The cheapest step along `row_cells` to `column`: CR, CUF, CUB, BS, HPA or
// the cells between written again where the pen shows them unchanged.
std::string step_horizontal(const FloorTerminal& t, const FloorPen& pen, int column, const FloorCell* row_cells) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a
  // literal added to a temporary string.
  std::string best = "\r";
  if (column != 1) best += csi(column - 1, 'C', true);
  if (pen.column == column) return "";
  if (t.horizontal_position) best = shorter(best, csi(column, 'G', false));
  if (pen.column > 0 && column > pen.column) {
    best = shorter(best, csi(column - pen.column, 'C', true));
    std::string gap;
    for (int c = pen.column; c < column && c < pen.column + 8; ++c) {
      if (!pen_fits(t, pen, row_cells[c - 1])) break;
      utf8_put(row_cells[c - 1].glyph, gap);
      if (c == column - 1) best = shorter(best, gap);
    }
  }
  if (pen.column > 0 && column < pen.column) {
    best = shorter(best, shorter(std::string(static_cast<size_t>(pen.column - column), '\b'), csi(pen.column - column, 'D', true)));
  }
  return best;
}

std::string move_to(const FloorTerminal& t, FloorPen& pen, int row, int column, const FloorCell* row_cells) {
  if (pen.row == row && pen.column == column) return "";
  std::string absolute = "\x1b[";  // by appending, as above
  if (row != 1) absolute += std::to_string(row);
  if (column != 1) absolute.append(";").append(std::to_string(column));
  absolute += "H";
  const std::string vertical = step_vertical(t, pen, row);
  std::string best = absolute;
  if (vertical.empty() || vertical[0] != '\x7f') {
    FloorPen moved = pen;
    moved.row = row;
    best = shorter(absolute, vertical + step_horizontal(t, moved, column, row_cells));
  }
  pen.row = row;
  pen.column = column;
  return best;
}

// --- the search --------------------------------------------------------------

struct State {
  FloorPen pen;
  int erased_below = -1;  // the rows below the current one are blanks of this background (ED); -1: as they were
  std::string bytes;
};

struct Search {
  const FloorTerminal& t;
  int rows, columns;
  const std::vector<FloorCell>& to;
};

bool erase_exact(const FloorTerminal& t) { return t.colours == FloorColours::None || t.back_colour_erase; }

void row_search(const Search& s, int row, std::vector<FloorCell> shown, int column, State state, std::vector<State>& out);

// Continues after a run: the pen at the column after it, or nowhere known
// where the run ended with a REP whose reach is not counted on.
void after_write(const Search& s, int row, const std::vector<FloorCell>& shown, int next, bool reach_unknown,
                 State state, std::vector<State>& out) {
  // Past the last column terminals disagree.
  state.pen.column = next > s.columns || reach_unknown ? -1 : next;
  row_search(s, row, shown, next, std::move(state), out);
}

// Writes columns first..last as `look`: as glyphs, and with REP where that
// is shorter (both, where the REP costs the absolute move after it).
void run_write(const Search& s, int row, std::vector<FloorCell> shown, int first, int last, State state,
               std::vector<State>& out) {
  const FloorCell look = s.to[static_cast<size_t>((row - 1) * s.columns + first - 1)];
  state.bytes += move_to(s.t, state.pen, row, first, shown.data());
  state.bytes += sgr_for(s.t, state.pen, look);
  std::string glyph;
  utf8_put(look.glyph, glyph);
  const int count = last - first + 1;
  std::string literal;
  for (int i = 0; i < count; ++i) literal += glyph;
  std::fill(shown.begin() + first - 1, shown.begin() + last, look);
  const bool repeats = (look.glyph < 0x80 ? s.t.repeat_ascii : s.t.repeat_other) && count >= 2;
  const std::string repeated = repeats ? glyph + csi(count - 1, 'b', false) : literal;
  if (repeated.size() >= literal.size() || s.t.repeat_reach_trusted) {
    state.bytes += shorter(literal, repeated);
    return after_write(s, row, shown, last + 1, false, std::move(state), out);
  }
  State with_repeat = state;
  with_repeat.bytes += repeated;
  after_write(s, row, shown, last + 1, true, std::move(with_repeat), out);
  state.bytes += literal;
  after_write(s, row, shown, last + 1, false, std::move(state), out);
}

// Erases from `first`: ECH to `last`, EL to the row's end, or ED to the screen's end.
void run_erase(const Search& s, int row, std::vector<FloorCell> shown, int first, int last, char how, State state,
               std::vector<State>& out) {
  const FloorCell look = s.to[static_cast<size_t>((row - 1) * s.columns + first - 1)];
  state.bytes += move_to(s.t, state.pen, row, first, shown.data());
  state.bytes += sgr_for(s.t, state.pen, look);
  if (how == 'X') {
    state.bytes += csi(last - first + 1, 'X', false);
    std::fill(shown.begin() + first - 1, shown.begin() + last, look);
  } else {
    state.bytes += how == 'J' ? "\x1b[J" : "\x1b[K";
    std::fill(shown.begin() + first - 1, shown.end(), look);
    if (how == 'J') state.erased_below = look.background;
  }
  row_search(s, row, shown, how == 'X' ? last + 1 : first, std::move(state), out);
}

// Every way of sending the rest of a row from `column`, each ending state in `out`.
void row_search(const Search& s, int row, std::vector<FloorCell> shown, int column, State state, std::vector<State>& out) {
  const FloorCell* want = &s.to[static_cast<size_t>((row - 1) * s.columns)];
  int first = column;
  while (first <= s.columns && shown[first - 1] == want[first - 1]) ++first;
  if (first > s.columns) {
    out.push_back(std::move(state));
    return;
  }
  const FloorCell look = want[first - 1];
  int last = first;
  while (last < s.columns && want[last] == look) ++last;
  while (shown[last - 1] == look) --last;
  run_write(s, row, shown, first, last, state, out);
  if (!is_blank(look) || !erase_exact(s.t)) return;
  if (s.t.erase_characters) run_erase(s, row, shown, first, last, 'X', state, out);
  if (s.t.erase_line) run_erase(s, row, shown, first, last, 'K', state, out);
  if (s.t.erase_display) run_erase(s, row, shown, first, last, 'J', state, out);
}

// Keeps the shortest state of each drawing state.
std::vector<State> states_best(std::vector<State> states) {
  std::map<std::tuple<int, int, int, int, int, int>, State> best;
  for (State& st : states) {
    const auto key = std::make_tuple(st.pen.foreground, st.pen.background, st.pen.bold, st.pen.row, st.pen.column,
                                     st.erased_below);
    auto found = best.find(key);
    if (found == best.end() || st.bytes.size() < found->second.bytes.size()) best[key] = std::move(st);
  }
  std::vector<State> kept;
  for (auto& [key, st] : best) kept.push_back(std::move(st));
  return kept;
}

// The last row in which `to` differs from `from`; 0: none.
int row_last_changed(const Search& s, const std::vector<FloorCell>& from) {
  for (int row = s.rows; row >= 1; --row) {
    for (int column = 1; column <= s.columns; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * s.columns + column - 1);
      if (!(from[at] == s.to[at])) return row;
    }
  }
  return 0;
}

// The row sent in two parts, the cells from `split` on first: where a REP's
// reach is not counted on, a row that ends with one needs no absolute
// column after it (the renderer does this in the last row it paints).
void row_search_tail_first(const Search& s, int row, std::vector<FloorCell> shown, int split, const State& state,
                           std::vector<State>& out) {
  std::vector<State> tails;
  row_search(s, row, shown, split, state, tails);
  const FloorCell* want = &s.to[static_cast<size_t>((row - 1) * s.columns)];
  std::copy(want + split - 1, want + s.columns, shown.begin() + split - 1);
  for (State& tail : tails) {
    // An ED in the tail blanks the rows below: the state says so.
    row_search(s, row, shown, 1, std::move(tail), out);
  }
}

// Every way of sending a row found: in column order, and where REP's reach
// is not counted on, in the last changed row, from each look's boundary on first.
void row_encode(const Search& s, int row, std::vector<FloorCell> shown, bool last_changed, const State& state,
                std::vector<State>& out) {
  row_search(s, row, shown, 1, state, out);
  if (!last_changed || s.t.repeat_reach_trusted) return;
  const FloorCell* want = &s.to[static_cast<size_t>((row - 1) * s.columns)];
  for (int split = 2; split <= s.columns; ++split) {
    if (!(shown[split - 1] == want[split - 1]) && !(want[split - 2] == want[split - 1])) {
      row_search_tail_first(s, row, shown, split, state, out);
    }
  }
}

}  // namespace

FloorResult floor_encode(const FloorTerminal& terminal, int rows, int columns, const std::vector<FloorCell>& from,
                         const std::vector<FloorCell>& to, FloorPen start) {
  const Search search{terminal, rows, columns, to};
  const int last_changed = row_last_changed(search, from);
  std::vector<State> states{State{start, -1, {}}};
  for (int row = 1; row <= rows; ++row) {
    std::vector<State> next;
    for (const State& state : states) {
      const auto row_begin = from.begin() + (row - 1) * columns;
      std::vector<FloorCell> shown(row_begin, row_begin + columns);
      if (state.erased_below >= 0) std::fill(shown.begin(), shown.end(), FloorCell{' ', 0, static_cast<uint8_t>(state.erased_below)});
      row_encode(search, row, std::move(shown), row == last_changed, state, next);
    }
    states = states_best(std::move(next));
  }
  const auto best = std::min_element(states.begin(), states.end(),
                                     [](const State& a, const State& b) { return a.bytes.size() < b.bytes.size(); });
  return FloorResult{best->bytes, best->pen};
}

}  // namespace bench
