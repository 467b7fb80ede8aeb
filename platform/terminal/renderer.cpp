#include "platform/terminal/renderer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/cp437.h"
#include "platform/palette.h"

namespace platform {
namespace {

// A size report beyond any real screen is taken as this large, so that a
// bogus report cannot make the shadow of the terminal huge.
constexpr int kMaxTerminalSide = 1000;


constexpr uint8_t kFullBlock = 219;
constexpr char32_t kNoBreakSpace = 0xA0;
constexpr char32_t kReplacement = U'?';

// Where the model's cells land on the terminal.
struct Layout {
  int row_offset = 0;     // model row r is terminal row r + row_offset
  int column_offset = 0;  // model column c is terminal column c + column_offset
  bool border = true;     // cells outside the area show the border; false: left alone
};

// The 80 x 25 area centred in each direction where the terminal is larger,
// at the top-left where it is smaller.
Layout layout_centred(int rows, int columns) {
  return Layout{std::max(0, (rows - kRows) / 2), std::max(0, (columns - kColumns) / 2), true};
}

// Code points that a terminal acts on instead of showing: C0, DEL and C1.
bool code_point_is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

// True for the bytes that the DEC line-drawing set redraws (0x5F-0x7E); only
// they depend on which set is selected.
bool glyph_needs_charset(char32_t glyph) { return glyph >= 0x5F && glyph <= 0x7E; }

// A PC colour number (blue 1, red 4) in ANSI order (red 1, blue 4), low three bits.
int colour_to_ansi(int colour) { return colour_swap_order(colour & 7); }

// Appends one code point as UTF-8.
void utf8_append(char32_t code_point, std::string& out) {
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

// A relative cursor move: CSI n final, with n left out when it is 1.
std::string move_relative(int count, char final) {
  if (count <= 0) return {};
  std::string text = "\x1b[";
  if (count > 1) text += std::to_string(count);
  text += final;
  return text;
}

// The absolute move (CUP), with the parameters that are 1 left out.
std::string move_absolute(int row, int column) {
  std::string text = "\x1b[";
  if (row != 1 || column != 1) text += std::to_string(row);
  if (column != 1) text.append(";").append(std::to_string(column));
  return text + "H";
}

// The move within a row from one known column to another.
std::string move_horizontal(int from, int to) {
  if (to >= from) return move_relative(to - from, 'C');
  if (from - to == 1) return "\b";
  return move_relative(from - to, 'D');
}

// The move between rows, keeping the column.
std::string move_vertical(int from, int to) {
  return to >= from ? move_relative(to - from, 'B') : move_relative(from - to, 'A');
}

// Keeps the shorter of the best path so far and a candidate.
void path_consider(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The SGR parameters that select one palette colour.
std::string sgr_colour(int colour, bool background, bool truecolor) {
  if (truecolor) {
    const uint32_t rgb = kPalette[colour & 15];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
  }
  // Bright colours are the aixterm codes 90-97 and 100-107, not bold, so that
  // a bright colour never also thickens the glyph.
  const int base = background ? (colour >= 8 ? 100 : 40) : (colour >= 8 ? 90 : 30);
  return std::to_string(base + colour_to_ansi(colour & 7));
}

// Adds one parameter to an SGR parameter list.
void sgr_add(std::string& params, std::string_view param) {
  if (!params.empty()) params += ';';
  params += param;
}

}  // namespace

// The renderer's helpers; a member so that they can use its private state.
struct Renderer::Impl {
  // The look of a blank in one background colour.
  static Look look_blank(int background) {
    Look look;
    look.glyph = U' ';
    look.background = static_cast<uint8_t>(background & 15);
    return look;
  }

  // Cells that look the same get the same look: blanks lose foreground and blink.
  static Look look_normalised(Look look) {
    if (look.glyph == kNoBreakSpace) look.glyph = U' ';
    // A model code must never reach the terminal as a control; the glyph
    // tables never give one, and this keeps it so whatever they say.
    if (code_point_is_control(look.glyph)) look.glyph = kReplacement;
    if (look.glyph == U' ') return look_blank(look.background);
    if (!glyph_needs_charset(look.glyph)) look.line_drawing = false;
    return look;
  }

  // What a model cell looks like on this terminal.
  static Look look_of(const Renderer& r, Cell cell) {
    Look look;
    look.foreground = cell.attr & 0x0F;
    look.background = (cell.attr >> 4) & 0x07;
    look.blink = (cell.attr & 0x80) != 0;
    if (r.options_.utf8) {
      look.glyph = cp437_to_unicode(cell.ch);
    } else if (const auto drawing = cp437_to_line_drawing(cell.ch)) {
      look.glyph = static_cast<unsigned char>(*drawing);
      look.line_drawing = true;
    } else if (cell.ch == kFullBlock) {
      // No line-drawing glyph fills a cell; a blank in the block's colour does.
      return look_blank(look.foreground);
    } else {
      look.glyph = static_cast<unsigned char>(cp437_to_ascii(cell.ch));
    }
    return look_normalised(look);
  }

  // What the frame wants in one terminal cell (1-based).
  static Look look_wanted(const Renderer& r, const DisplayFrame& frame, const Layout& layout, int row,
                          int column) {
    const int model_row = row - layout.row_offset;
    const int model_column = column - layout.column_offset;
    if (model_row < 1 || model_row > kRows || model_column < 1 || model_column > kColumns) {
      return look_blank(frame.border);
    }
    const size_t index = static_cast<size_t>((model_row - 1) * kColumns + (model_column - 1));
    // A short frame (never sent on purpose) shows blanks rather than reading past its end.
    return look_of(r, index < frame.cells.size() ? frame.cells[index] : Cell{});
  }

  // Where the record of one terminal cell (1-based) is in the shadow.
  static size_t shown_index(const Renderer& r, int row, int column) {
    return static_cast<size_t>((row - 1) * r.columns_ + (column - 1));
  }

  // Forgets everything known about the terminal.
  static void terminal_forget(Renderer& r) {
    r.shown_.assign(static_cast<size_t>(r.rows_) * static_cast<size_t>(r.columns_), Look{});
    r.pen_ = Pen{};
    r.cursor_visible_ = -1;
    r.cursor_style_ = -1;
    r.scroll_ = PendingScroll{};
    r.scroll_abandoned_ = false;
  }

  // Puts the terminal into a known drawing state before a repaint of everything.
  static void terminal_reset(Renderer& r, std::string& out) {
    // SGR 0 drops attributes this renderer never sets (bold, underline,
    // reverse) that something before it may have left on; ESC ( B selects
    // ASCII; CSI r makes the scroll region the whole screen again.
    out += "\x1b[0m\x1b(B\x1b[r";
    terminal_forget(r);
    r.pen_.blink = 0;
    r.pen_.line_drawing = 0;
  }

  // True when the terminal's current drawing state draws `look` unchanged.
  static bool pen_fits(const Pen& pen, const Look& look) {
    if (look.glyph == Look::kUnknown || pen.background != look.background) return false;
    if (glyph_needs_charset(look.glyph) && pen.line_drawing != static_cast<int>(look.line_drawing)) return false;
    return look.glyph == U' ' || (pen.foreground == look.foreground && pen.blink == static_cast<int>(look.blink));
  }

  // Appends the bytes of one glyph.
  static void glyph_append(const Renderer& r, const Look& look, std::string& out) {
    if (r.options_.utf8) {
      utf8_append(look.glyph, out);
    } else {
      out += static_cast<char>(look.glyph < 0x7F ? look.glyph : kReplacement);
    }
  }

  // The cells from one column up to another, written again as they are, if
  // the current drawing state shows them unchanged.
  static std::optional<std::string> gap_text(const Renderer& r, int row, int from, int to) {
    // Skipping up to 9 cells costs 4 bytes (CSI n C), so a longer gap never wins.
    constexpr int kLongestGap = 4;
    if (to - from > kLongestGap) return std::nullopt;
    std::string text;
    for (int column = from; column < to; ++column) {
      const Look& look = r.shown_[shown_index(r, row, column)];
      if (!pen_fits(r.pen_, look)) return std::nullopt;
      glyph_append(r, look, text);
    }
    return text;
  }

  // The shortest relative path from a known row (the column may be unknown).
  static std::string path_relative(const Pen& pen, int row, int column) {
    // Through column 1: CR needs no known column.
    // Appended rather than `"\r" + ...`, which GCC 12 at -O3 warns on falsely
    // (-Wrestrict).
    std::string best = "\r";
    best.append(move_vertical(pen.cursor_row, row)).append(move_relative(column - 1, 'C'));
    if (pen.cursor_column > 0) {
      path_consider(best, move_vertical(pen.cursor_row, row) + move_horizontal(pen.cursor_column, column));
    }
    const int down = row - pen.cursor_row;
    if (down > 0 && down <= 3) {
      // CR LF rather than a lone LF: a tty that still maps LF to CR LF gives the same result.
      std::string lines;
      for (int i = 0; i < down; ++i) lines += "\r\n";
      path_consider(best, lines + move_relative(column - 1, 'C'));
    }
    return best;
  }

  // Moves the cursor to a terminal cell the shortest way known.
  static void cursor_move(Renderer& r, int row, int column, std::string& out) {
    Pen& pen = r.pen_;
    if (pen.cursor_row == row && pen.cursor_column == column) return;
    std::string best = move_absolute(row, column);
    if (pen.cursor_row > 0) path_consider(best, path_relative(pen, row, column));
    if (pen.cursor_row == row && pen.cursor_column > 0 && column > pen.cursor_column) {
      if (auto gap = gap_text(r, row, pen.cursor_column, column)) path_consider(best, std::move(*gap));
    }
    out += best;
    pen.cursor_row = row;
    pen.cursor_column = column;
  }

  // Selects the character set and colours that `look` needs, and only those.
  static void pen_select(Renderer& r, const Look& look, std::string& out) {
    Pen& pen = r.pen_;
    if (glyph_needs_charset(look.glyph) && pen.line_drawing != static_cast<int>(look.line_drawing)) {
      out += look.line_drawing ? "\x1b(0" : "\x1b(B";
      pen.line_drawing = look.line_drawing;
    }
    std::string params;
    const bool blank = look.glyph == U' ';  // a blank shows neither foreground nor blink
    if (!blank && pen.blink != static_cast<int>(look.blink)) {
      sgr_add(params, look.blink ? "5" : "25");
      pen.blink = look.blink;
    }
    if (!blank && pen.foreground != look.foreground) {
      sgr_add(params, sgr_colour(look.foreground, false, r.options_.truecolor));
      pen.foreground = look.foreground;
    }
    if (pen.background != look.background) {
      sgr_add(params, sgr_colour(look.background, true, r.options_.truecolor));
      pen.background = look.background;
    }
    if (!params.empty()) out += "\x1b[" + params + "m";
  }

  // Writes `look` at the cursor and notes it as shown.
  static void cell_write(Renderer& r, const Look& look, std::string& out) {
    pen_select(r, look, out);
    glyph_append(r, look, out);
    r.shown_[shown_index(r, r.pen_.cursor_row, r.pen_.cursor_column)] = look;
    // The binding keeps autowrap off for the whole run. With it on, a glyph
    // in the last column would wrap (on some terminals at once, on others
    // with the next glyph), and the bottom-right cell would scroll the whole
    // screen up one row. Even with it off, terminals disagree on where the
    // cursor then stands, so the column counts as unknown.
    if (++r.pen_.cursor_column > r.columns_) r.pen_.cursor_column = -1;
  }

  // Sends every cell whose look differs from what the terminal shows.
  static void paint(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    int first_row = 1, last_row = r.rows_, first_column = 1, last_column = r.columns_;
    if (!layout.border) {
      first_row = std::max(1, 1 + layout.row_offset);
      last_row = std::min(r.rows_, kRows + layout.row_offset);
      first_column = std::max(1, 1 + layout.column_offset);
      last_column = std::min(r.columns_, kColumns + layout.column_offset);
    }
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = first_column; column <= last_column; ++column) {
        const Look wanted = look_wanted(r, frame, layout, row, column);
        if (r.shown_[shown_index(r, row, column)] == wanted) continue;
        cursor_move(r, row, column, out);
        cell_write(r, wanted, out);
      }
    }
  }

  // About how many bytes repainting terminal rows top..bottom takes after
  // they moved up `shift` rows (the rows moved in unknown): a byte for each
  // cell that differs from the frame and a cursor move for each run of them.
  static int repaint_cost(const Renderer& r, const DisplayFrame& frame, const Layout& layout, int top, int bottom,
                          int shift) {
    constexpr int kMoveCost = 4;
    int cost = 0;
    for (int row = top; row <= bottom; ++row) {
      if (row + shift > bottom) {
        cost += r.columns_ + kMoveCost;
        continue;
      }
      bool in_run = false;
      for (int column = 1; column <= r.columns_; ++column) {
        const Look& shown = r.shown_[shown_index(r, row + shift, column)];
        const bool differs = !(shown == look_wanted(r, frame, layout, row, column));
        if (differs) cost += in_run ? 1 : 1 + kMoveCost;
        in_run = differs;
      }
    }
    return cost;
  }

  // Moves the shadow of terminal rows top..bottom up `count` rows, as the
  // terminal did; the rows moved in hold whatever the terminal filled them with.
  static void shown_shift(Renderer& r, int top, int bottom, int count) {
    const auto row_begin = [&r](int row) { return r.shown_.begin() + static_cast<ptrdiff_t>((row - 1) * r.columns_); };
    std::copy(row_begin(top + count), row_begin(bottom + 1), row_begin(top));
    std::fill(row_begin(bottom - count + 1), row_begin(bottom + 1), Look{});
  }

  // Scrolls the terminal for the scrolls noted since the last frame, where
  // that leaves less to repaint than the rows as they are.
  static void scroll_apply(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    const PendingScroll scroll = r.scroll_;
    const bool abandoned = r.scroll_abandoned_;
    r.scroll_ = PendingScroll{};
    r.scroll_abandoned_ = false;
    if (abandoned || scroll.count == 0) return;
    // Only the rows the terminal shows move; in a short terminal the region
    // ends at its last row, and the border cells of those rows move along
    // unchanged.
    const int top = scroll.top + layout.row_offset;
    const int bottom = std::min(scroll.bottom + layout.row_offset, r.rows_);
    if (bottom - top < scroll.count) return;
    const int scroll_cost = 16 + 2 * scroll.count;  // DECSTBM, a move, the INDs, the reset
    if (scroll_cost + repaint_cost(r, frame, layout, top, bottom, scroll.count) >=
        repaint_cost(r, frame, layout, top, bottom, 0)) {
      return;
    }
    out += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    out += move_absolute(bottom, 1);
    // IND rather than LF: no tty output setting turns it into CR LF.
    for (int i = 0; i < scroll.count; ++i) out += "\x1b" "D";
    out += "\x1b[r";
    r.pen_.cursor_row = r.pen_.cursor_column = -1;  // DECSTBM homes the cursor on most terminals, not all
    shown_shift(r, top, bottom, scroll.count);
  }

  // Leaves the ASCII set selected between frames, so that nothing written
  // after a frame (a restore, a shell) comes out as line drawing.
  static void charset_leave(Renderer& r, std::string& out) {
    if (r.pen_.line_drawing == 0) return;
    out += "\x1b(B";
    r.pen_.line_drawing = 0;
  }

  // Moves the cursor to the frame's cursor cell, or the nearest one shown.
  static void cursor_place(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    const int row = std::clamp(frame.cursor_row, 1, kRows) + layout.row_offset;
    const int column = std::clamp(frame.cursor_column, 1, kColumns) + layout.column_offset;
    cursor_move(r, std::min(row, r.rows_), std::min(column, r.columns_), out);
  }

  // Shows or hides the cursor in the frame's shape, sending only what changed.
  static void cursor_show(Renderer& r, CursorShape shape, std::string& out) {
    if (shape == CursorShape::Hidden) {
      if (r.cursor_visible_ != 0) out += "\x1b[?25l";
      r.cursor_visible_ = 0;
      return;
    }
    // DECSCUSR 3 and 1: blinking underline and blinking block, as a text
    // display's cursor blinks. There is no half-cell shape, so the lower half
    // shows as a block.
    const int style = shape == CursorShape::Underline ? 3 : 1;
    if (r.cursor_style_ != style) out += "\x1b[" + std::to_string(style) + " q";
    if (r.cursor_visible_ != 1) out += "\x1b[?25h";
    r.cursor_style_ = style;
    r.cursor_visible_ = 1;
  }
};

Renderer::Renderer(RenderOptions options) : options_(options) {}

void Renderer::resize(int terminal_rows, int terminal_columns) {
  rows_ = std::clamp(terminal_rows, 1, kMaxTerminalSide);
  columns_ = std::clamp(terminal_columns, 1, kMaxTerminalSide);
  full_repaint_ = true;
}

void Renderer::invalidate() { full_repaint_ = true; }

void Renderer::note_scroll(int top, int bottom) {
  if (top < 1 || bottom > kRows || top >= bottom) {
    scroll_abandoned_ = true;  // not a scroll this renderer can mirror: the diff alone will do
    return;
  }
  if (scroll_.count == 0) {
    scroll_ = PendingScroll{top, bottom, 1};
  } else if (scroll_.top == top && scroll_.bottom == bottom) {
    ++scroll_.count;
  } else {
    scroll_abandoned_ = true;  // two different regions: a plain repaint is simpler and as short
  }
  if (scroll_.count >= kRows) scroll_abandoned_ = true;
}

void Renderer::beep() { beep_pending_ = true; }

void Renderer::render(const DisplayFrame& frame, std::string& out) {
  const Layout layout = layout_centred(rows_, columns_);
  if (full_repaint_) {
    Impl::terminal_reset(*this, out);
    full_repaint_ = false;
  }
  if (beep_pending_) out += '\a';
  beep_pending_ = false;
  Impl::scroll_apply(*this, frame, layout, out);
  Impl::paint(*this, frame, layout, out);
  Impl::charset_leave(*this, out);
  Impl::cursor_place(*this, frame, layout, out);
  Impl::cursor_show(*this, frame.cursor, out);
}

void Renderer::render_final(const DisplayFrame& frame, std::string& out) {
  // The normal screen still holds what the user had before the run: clear it
  // in the default colours so that nothing of it mixes with the page.
  Impl::terminal_reset(*this, out);
  out += "\x1b[H\x1b[2J";
  if (beep_pending_) out += '\a';
  beep_pending_ = false;
  const Layout layout{0, 0, false};
  Impl::paint(*this, frame, layout, out);
  Impl::charset_leave(*this, out);
  Impl::cursor_place(*this, frame, layout, out);
  out += "\x1b[?25h\x1b[0m";
  // What the renderer knows now is the normal screen's; a later frame starts afresh.
  full_repaint_ = true;
}

}  // namespace platform
