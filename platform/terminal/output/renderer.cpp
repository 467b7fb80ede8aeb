#include "platform/terminal/output/renderer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/cp437.h"
#include "platform/palette.h"
#include "platform/terminal/output/user_colours.h"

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
  const TextAreaPlace place = text_area_place(rows, columns);
  return Layout{place.row_offset, place.column_offset, true};
}

// A PC colour number (blue 1, red 4) in ANSI order (red 1, blue 4), low three bits.
int colour_to_ansi(int colour) { return colour_swap_order(colour & 7); }

// How many decimal digits a positive number has.
size_t digit_count(int number) {
  size_t digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// Appends CSI n final, with n left out when `omit_one` and it is 1.
void csi_append(int number, char final, bool omit_one, std::string& out) {
  out += "\x1b[";
  if (!(omit_one && number == 1)) out += std::to_string(number);
  out += final;
}

// The size of CSI n final with n written out (ECH, REP, HPA, VPA).
size_t csi_size(int number) { return 3 + digit_count(number); }

// The size of a relative move CSI n final (n left out when 1); 0 for no move.
size_t relative_size(int count) { return count <= 0 ? 0 : 3 + (count > 1 ? digit_count(count) : 0); }

// The absolute move (CUP), with the parameters that are 1 left out.
void move_absolute(int row, int column, std::string& out) {
  out += "\x1b[";
  if (row != 1 || column != 1) out += std::to_string(row);
  // Appended piece by piece rather than `";" + ...`, which GCC 12 at -O3
  // warns on falsely (-Wrestrict); so are the other sequences here.
  if (column != 1) out.append(";").append(std::to_string(column));
  out += 'H';
}

size_t absolute_size(int row, int column) {
  size_t size = 3;
  if (row != 1 || column != 1) size += digit_count(row);
  if (column != 1) size += 1 + digit_count(column);
  return size;
}

// One part of a cursor move, along a row or a column: how, how far, and its size.
struct MoveStep {
  enum class Way : uint8_t { Stay, LineFeeds, Relative, Backspace, Return, Gap, Absolute } way = Way::Stay;
  int count = 0;     // rows or columns to go (Return: columns after CR); Absolute: the row or column
  char final = 0;    // the final byte of a Relative or Absolute step
  size_t size = 0;   // bytes
};

// Keeps the smaller of the best step so far and a candidate.
void step_consider(std::optional<MoveStep>& best, MoveStep candidate) {
  if (!best || candidate.size < best->size) best = candidate;
}

// True when the terminal's entry lists 8 colours (linux): a bright
// foreground is the dark one in bold, which the Linux console shows in the
// bright colour (console_codes(4)); it takes SGR 90-97 too, but the entry
// lists only 30-37 and bold. The unknown terminal keeps the aixterm codes.
bool bright_is_bold(const TerminalCapabilities& terminal) {
  return terminal.known && terminal.colours > 0 && terminal.colours < 16 && !terminal.truecolor;
}

// The SGR parameters that select one palette colour.
std::string sgr_colour(int colour, bool background, const TerminalCapabilities& terminal) {
  // Black and white are colours 16 and 231 of the 256-colour cube, exactly
  // #000000 and #FFFFFF and shorter than their 24-bit forms; black is the
  // colour a saver's page changes to most.
  if (terminal.truecolor && terminal.colours >= 256 && (colour == 0 || colour == 15)) {
    return std::string(background ? "48;5;" : "38;5;") + (colour == 0 ? "16" : "231");
  }
  if (terminal.truecolor) return colours_sgr_direct(kPalette[colour & 15], background);
  // Bright colours are the aixterm codes 90-97 and 100-107, not bold, so that
  // a bright colour never also thickens the glyph. An entry of 8 colours
  // lists 30-37 and 40-47 alone: its bright foreground is bold (pen_select),
  // and a bright background is its dark twin, as the Linux console shows
  // 100-107 anyway.
  const bool bright = colour >= 8 && !bright_is_bold(terminal);
  const int base = background ? (bright ? 100 : 40) : (bright ? 90 : 30);
  return std::to_string(base + colour_to_ansi(colour & 7));
}

void sgr_add(std::string& params, std::string_view param) {
  if (!params.empty()) params += ';';
  params += param;
}

}  // namespace

// The renderer's helpers; a member so that they can use its private state.
struct Renderer::Impl {
  // --- what cells look like ---------------------------------------------------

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
    return look;
  }

  // True when the entry lists no colours (vt100): no colour is ever sent,
  // every cell shows in the terminal's own colours, and an erase is exact.
  static bool colourless(const Renderer& r) {
    return r.options_.terminal.colours == 0 && !r.options_.terminal.truecolor;
  }

  // True when the terminal shows `colour` exactly as a background: the
  // bright ones need 16 background colours (SGR 100-107) or more.
  static bool background_is_exact(const Renderer& r, int colour) {
    if (colourless(r)) return colour == 0;
    return colour < 8 || r.options_.terminal.colours >= 16 || r.options_.terminal.truecolor;
  }

  // The look of each code with attribute 0, worked out once: its glyph
  // (never a control) and whether it comes from the line-drawing set.
  static void glyphs_fill(Renderer& r) {
    for (int code = 0; code < 256; ++code) {
      Look look;
      const std::optional<char> drawing = cp437_to_line_drawing(static_cast<uint8_t>(code));
      if (r.options_.utf8) {
        look.glyph = cp437_to_unicode(static_cast<uint8_t>(code));
      } else if (drawing && r.options_.terminal.line_drawing) {
        look.glyph = static_cast<unsigned char>(*drawing);
        look.line_drawing = true;
      } else {
        look.glyph = static_cast<unsigned char>(cp437_to_ascii(static_cast<uint8_t>(code)));
      }
      r.glyphs_[static_cast<size_t>(code)] = look_normalised(look);
    }
  }

  // What a model cell looks like on this terminal.
  static Look look_of(const Renderer& r, Cell cell) {
    const int foreground = cell.attr & 0x0F;
    const bool blink = (cell.attr & 0x80) != 0;
    // With common fonts the solid block glyph leaves a gap at the cell's
    // edges; a blank in the block's colour fills the cell, and is cheaper.
    if (cell.ch == kFullBlock && !blink && background_is_exact(r, foreground)) return look_blank(foreground);
    Look look = r.glyphs_[cell.ch];
    look.background = colourless(r) ? 0 : (cell.attr >> 4) & 0x07;
    if (look.glyph == U' ') return look;
    look.foreground = colourless(r) ? 0 : static_cast<uint8_t>(foreground);
    look.blink = blink;
    return look;
  }

  // Where the record of one terminal cell (1-based) is in the shadow and in
  // the wanted cells.
  static size_t shown_index(const Renderer& r, int row, int column) {
    return static_cast<size_t>((row - 1) * r.columns_ + (column - 1));
  }

  // Works out what one terminal row should show for this frame.
  static void wanted_fill_row(Renderer& r, const DisplayFrame& frame, const Layout& layout, int row) {
    Look* wanted = &r.wanted_[shown_index(r, row, 1)];
    const Look border = look_blank(colourless(r) ? 0 : frame.border);
    const bool kept = frame.surroundings && r.surroundings_rows_ == r.rows_ && r.surroundings_columns_ == r.columns_;
    const int model_row = row - layout.row_offset;
    const size_t row_start = static_cast<size_t>(model_row - 1) * kColumns;
    // Rows are mostly runs of one cell: a cell like the one before it looks the same.
    Cell previous{};
    Look previous_look = look_of(r, previous);
    for (int column = 1; column <= r.columns_; ++column) {
      const int model_column = column - layout.column_offset;
      const bool inside = model_row >= 1 && model_row <= kRows && model_column >= 1 && model_column <= kColumns;
      const size_t index = row_start + static_cast<size_t>(model_column - 1);
      if (!inside) {
        wanted[column - 1] = kept ? look_of(r, r.surroundings_[shown_index(r, row, column)]) : border;
        continue;
      }
      // A short frame (never sent on purpose) shows blanks rather than reading past its end.
      const Cell cell = index < frame.cells.size() ? frame.cells[index] : Cell{};
      if (cell != previous) previous = cell, previous_look = look_of(r, cell);
      wanted[column - 1] = previous_look;
    }
  }

  // Works out what every terminal cell should show for this frame.
  static void wanted_fill(Renderer& r, const DisplayFrame& frame, const Layout& layout) {
    r.wanted_.resize(static_cast<size_t>(r.rows_) * static_cast<size_t>(r.columns_));
    for (int row = r.rows_; row >= 1; --row) wanted_fill_row(r, frame, layout, row);
  }

  // --- the part of the page a smaller terminal shows ---------------------------

  // Model rows and columns (1-based, inclusive) around a set of cells; empty
  // while bottom < top.
  struct Area {
    int top = kRows + 1, bottom = 0, left = kColumns + 1, right = 0;
    bool empty() const { return bottom < top; }
    void add(int row, int column) {
      top = std::min(top, row), bottom = std::max(bottom, row);
      left = std::min(left, column), right = std::max(right, column);
    }
  };

  // A cell that shows something on the black page: a glyph or a background.
  static bool cell_shows_something(Cell cell) {
    const bool blank = cell.ch == 0 || cell.ch == 32 || cell.ch == 255;
    return !blank || (cell.attr & 0x70) != 0;
  }

  // Where the frame differs from the last one: around the cells that now
  // show something, or where nothing does (a wipe), around all that changed.
  static Area view_changed_area(const Renderer& r, const DisplayFrame& frame) {
    Area drawn, changed;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const size_t index = static_cast<size_t>((row - 1) * kColumns + column - 1);
        const Cell cell = index < frame.cells.size() ? frame.cells[index] : Cell{};
        const Cell before = index < r.previous_cells_.size() ? r.previous_cells_[index] : Cell{};
        if (cell == before) continue;
        changed.add(row, column);
        if (cell_shows_something(cell)) drawn.add(row, column);
      }
    }
    return drawn.empty() ? changed : drawn;
  }

  // The first model row (or column) a window of `window` shows of a page of
  // `page`, from `start`: moved as little as takes in first..last (its start
  // where it is larger than the window), then the cursor.
  static int view_follow_axis(int start, int window, int page, int first, int last, std::optional<int> cursor) {
    if (window >= page) return 1;
    if (first <= last) {
      if (last - first + 1 > window || first < start) {
        start = first;
      } else if (last > start + window - 1) {
        start = last - window + 1;
      }
    }
    if (cursor && *cursor < start) start = *cursor;
    if (cursor && *cursor > start + window - 1) start = *cursor - window + 1;
    return std::clamp(start, 1, page - window + 1);
  }

  // Moves the view of a smaller terminal to what the frame changed and the
  // cursor, where it shows; true when it moved.
  static bool view_follow(Renderer& r, const DisplayFrame& frame, bool cursor_shows) {
    if (r.rows_ >= kRows && r.columns_ >= kColumns) {
      r.previous_cells_.clear();
      return false;
    }
    const Area area = view_changed_area(r, frame);
    const bool shown = cursor_shows;
    const std::optional<int> row = shown ? std::optional(std::clamp(frame.cursor_row, 1, kRows)) : std::nullopt;
    const std::optional<int> column = shown ? std::optional(std::clamp(frame.cursor_column, 1, kColumns)) : std::nullopt;
    const View before = r.view_;
    r.view_.top = view_follow_axis(r.view_.top, r.rows_, kRows, area.top, area.bottom, row);
    r.view_.left = view_follow_axis(r.view_.left, r.columns_, kColumns, area.left, area.right, column);
    r.previous_cells_.assign(frame.cells.begin(), frame.cells.end());
    return !(r.view_ == before);
  }

  // Where the model's cells land: centred where the terminal is larger, the
  // view where it is smaller.
  static Layout layout_of(const Renderer& r, bool border) {
    const TextAreaPlace place = text_area_place(r.rows_, r.columns_);
    const int row_offset = r.rows_ < kRows ? 1 - r.view_.top : place.row_offset;
    const int column_offset = r.columns_ < kColumns ? 1 - r.view_.left : place.column_offset;
    return Layout{row_offset, column_offset, border};
  }

  // --- the terminal's state ---------------------------------------------------

  // Forgets what the screen shows and where the cursor is (a resize may
  // reflow the one and move the other), keeping the drawing state.
  static void screen_forget(Renderer& r) {
    r.shown_.assign(static_cast<size_t>(r.rows_) * static_cast<size_t>(r.columns_), Look{});
    r.pen_.cursor_row = r.pen_.cursor_column = -1;
    r.scroll_ = PendingScroll{};
    r.scroll_abandoned_ = false;
  }

  // Forgets everything known about the terminal.
  static void terminal_forget(Renderer& r) {
    screen_forget(r);
    r.pen_ = Pen{};
    r.drawing_state_known_ = false;
  }

  // Puts the terminal into a known drawing state before a repaint of everything.
  static void terminal_reset(Renderer& r, std::string& out) {
    // SGR 0 (CSI m, its parameter left out) drops attributes this renderer
    // never sets (underline, reverse) that something before it may have left on. SI and ESC ( B
    // select ASCII as G0; ESC ) 0 makes G1 the line-drawing set, which SO
    // then selects for line-drawing cells alone: urxvt and st redraw capitals
    // and punctuation in that set too, so nothing else may go out in it.
    out += "\x1b[m\x0f\x1b(B";
    if (!r.options_.utf8 && r.options_.terminal.line_drawing) out += "\x1b)0";
    // CSI r makes the scroll region the whole screen again.
    if (r.options_.terminal.scroll_region) out += "\x1b[r";
    terminal_forget(r);
    r.pen_.blink = 0;
    r.pen_.bold = 0;
    r.pen_.shift_out = 0;
    // Without colours the terminal's own are the only ones, colour 0 for all.
    if (colourless(r)) r.pen_.foreground = r.pen_.background = 0;
    r.drawing_state_known_ = true;
  }

  // The background most of the terminal's cells want as blanks.
  static int background_most_wanted(const Renderer& r) {
    int counts[16] = {};
    for (const Look& look : r.wanted_) counts[look.background & 15] += look.glyph == U' ';
    return static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
  }

  // After a reset: where erasing fills with the current background, the whole
  // screen becomes blanks of the background most cells want, in a few bytes;
  // elsewhere every cell is written, so the page is exactly what it should be.
  static void screen_clear(Renderer& r, std::string& out) {
    if (!erase_exact(r) || !r.options_.terminal.erase_display) return;
    const int background = background_most_wanted(r);
    pen_select_background(r, background, out);
    out += "\x1b[2J";
    std::fill(r.shown_.begin(), r.shown_.end(), look_blank(background));
  }

  // --- pen: character set and colours ----------------------------------------

  // The bold that drawing `look` needs: on for a bright foreground where
  // bright is bold, off for any other glyph there; -1: any.
  static int pen_bold_for(const Renderer& r, const Look& look) {
    if (look.glyph == U' ' || !bright_is_bold(r.options_.terminal)) return -1;
    return look.foreground >= 8 ? 1 : 0;
  }

  // True when the terminal's current drawing state draws `look` unchanged.
  static bool pen_fits(const Renderer& r, const Look& look) {
    const Pen& pen = r.pen_;
    if (look.glyph == Look::kUnknown || pen.background != look.background) return false;
    if (pen.shift_out != static_cast<int>(look.line_drawing)) return false;
    const int bold = pen_bold_for(r, look);
    if (bold >= 0 && pen.bold != bold) return false;
    return look.glyph == U' ' || (pen.foreground == look.foreground && pen.blink == static_cast<int>(look.blink));
  }

  // The SGR parameters of a colour; on the normal screen at the end of a
  // run, light grey on black are the terminal's own default colours.
  static std::string pen_colour(const Renderer& r, int colour, bool background) {
    if (r.default_colours_ && colour == (background ? 0 : 7)) return background ? "49" : "39";
    if (colour >= kOwnColours) return final_colour(r, colour - kOwnColours, background);
    return sgr_colour(colour, background, r.options_.terminal);
  }

  // --- the page left on the normal screen, on the user's background -----------

  // Looks of the final page that say how it meets the user's background: a
  // foreground of kOwnColours + c is colour c as it reads there, a
  // background of kOwnColours the page's own black.
  static constexpr int kOwnColours = 16;

  static std::string final_colour(const Renderer& r, int colour, bool background) {
    if (background) return sgr_colour(0, true, r.options_.terminal);
    const std::string& light = r.light_foregrounds_[static_cast<size_t>(colour)];
    if (r.backdrop_ == Backdrop::Light && !light.empty()) return light;
    return sgr_colour(colour, false, r.options_.terminal);
  }

  // How finely the terminal shows colours.
  static ColourDepth colour_depth(const Renderer& r) {
    if (r.options_.terminal.truecolor) return ColourDepth::Direct;
    return r.options_.terminal.colours >= 256 ? ColourDepth::Cube256 : ColourDepth::Sixteen;
  }

  // The final page on a light background: each glyph on the page's black
  // (the user's background there) in a colour that reads on it; light grey
  // stays the terminal's own foreground.
  static void final_on_light(Renderer& r, const Layout& layout) {
    for_area(r, layout, [&r](Look& look, int) {
      const size_t colour = look.foreground;
      if (look.glyph == U' ' || look.background != 0 || colour == 7 || r.light_foregrounds_[colour].empty()) return;
      look.foreground = static_cast<uint8_t>(kOwnColours + colour);
    });
  }

  // The final page on a background not known: from its first row with
  // something shown to its last, its own black under its text and its own
  // colours on it, so that it reads on any theme; the rows above and below
  // stay the terminal's own blank.
  static void final_on_unknown(Renderer& r, const Layout& layout) {
    int first = r.rows_ + 1, last = 0;
    for_area(r, layout, [&](Look& look, int row) {
      if (look.glyph == U' ' && look.background == 0) return;
      first = std::min(first, row), last = std::max(last, row);
    });
    for_area(r, layout, [&](Look& look, int row) {
      if (row < first || row > last) return;
      if (look.background == 0) look.background = kOwnColours;
      if (look.glyph != U' ') look.foreground = static_cast<uint8_t>(kOwnColours + look.foreground);
    });
  }

  // Calls `visit` with each wanted look of the text area and its terminal row.
  template <typename Visit>
  static void for_area(Renderer& r, const Layout& layout, Visit visit) {
    const int first_row = std::max(1, 1 + layout.row_offset), last_row = std::min(r.rows_, kRows + layout.row_offset);
    const int first_column = std::max(1, 1 + layout.column_offset);
    const int last_column = std::min(r.columns_, kColumns + layout.column_offset);
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = first_column; column <= last_column; ++column) visit(r.wanted_[shown_index(r, row, column)], row);
    }
  }

  // The final page's looks for the user's background.
  static void final_adapt(Renderer& r, const Layout& layout) {
    if (r.backdrop_ == Backdrop::Light) final_on_light(r, layout);
    if (r.backdrop_ == Backdrop::Unknown) final_on_unknown(r, layout);
  }

  static void backdrop_set(Renderer& r, std::optional<uint32_t> rgb) {
    r.backdrop_ = !rgb ? Backdrop::Unknown : colours_dark(*rgb) ? Backdrop::Dark : Backdrop::Light;
    r.light_foregrounds_ = {};
    if (r.backdrop_ == Backdrop::Light) r.light_foregrounds_ = colours_on_light(*rgb, colour_depth(r));
  }

  // Selects a background colour alone (for an erase, which shows no glyph).
  static void pen_select_background(Renderer& r, int background, std::string& out) {
    if (r.pen_.background == background) return;
    out.append("\x1b[").append(pen_colour(r, background, true)).append("m");
    r.pen_.background = background;
  }

  // Selects the character set and colours that `look` needs, and only those.
  static void pen_select(Renderer& r, const Look& look, std::string& out) {
    Pen& pen = r.pen_;
    if (pen_fits(r, look)) return;  // most cells of a run or a line of text
    if (pen.shift_out != static_cast<int>(look.line_drawing)) {
      out += look.line_drawing ? '\x0e' : '\x0f';  // SO, SI
      pen.shift_out = look.line_drawing;
    }
    std::string params;
    const bool blank = look.glyph == U' ';  // a blank shows neither foreground nor blink
    if (!blank && pen.blink != static_cast<int>(look.blink)) {
      sgr_add(params, look.blink ? "5" : "25");
      pen.blink = look.blink;
    }
    const int bold = pen_bold_for(r, look);
    if (bold >= 0 && pen.bold != bold) {
      sgr_add(params, bold ? "1" : "22");
      pen.bold = bold;
    }
    if (!blank && pen.foreground != look.foreground) {
      sgr_add(params, pen_colour(r, look.foreground, false));
      pen.foreground = look.foreground;
    }
    if (pen.background != look.background) {
      sgr_add(params, pen_colour(r, look.background, true));
      pen.background = look.background;
    }
    if (!params.empty()) out.append("\x1b[").append(params).append("m");
  }

  // Appends the bytes of one glyph.
  static void glyph_append(const Renderer& r, const Look& look, std::string& out) {
    if (r.options_.utf8) {
      utf8_append(look.glyph, out);
    } else {
      out += static_cast<char>(look.glyph < 0x7F ? look.glyph : kReplacement);
    }
  }

  // How many bytes one glyph takes.
  static size_t glyph_size(const Renderer& r, const Look& look) {
    if (!r.options_.utf8 || look.glyph < 0x80) return 1;
    return look.glyph < 0x800 ? 2 : look.glyph < 0x10000 ? 3 : 4;
  }

  // --- cursor moves ---------------------------------------------------------------

  // The size of the cells from one column up to another written again as
  // they are, or nullopt if the current drawing state does not show them
  // unchanged. Skipping up to 9 cells costs 4 bytes (CSI n C), so a longer
  // gap never wins.
  static std::optional<size_t> gap_size(const Renderer& r, int row, int from, int to) {
    constexpr int kLongestGap = 4;
    if (to - from > kLongestGap) return std::nullopt;
    size_t size = 0;
    for (int column = from; column < to; ++column) {
      const Look& look = r.shown_[shown_index(r, row, column)];
      if (!pen_fits(r, look)) return std::nullopt;
      size += glyph_size(r, look);
    }
    return size;
  }

  // The cheapest step to a row, keeping the column: line feeds for a few rows
  // down (one byte each, as output processing is off), CUD or CUU, or VPA;
  // nullopt when the row is not known and VPA is not allowed.
  static std::optional<MoveStep> step_vertical(const Renderer& r, int row) {
    using Way = MoveStep::Way;
    std::optional<MoveStep> best;
    const int from = r.pen_.cursor_row;
    if (from == row) return MoveStep{};
    if (from > 0 && row > from && row - from <= 3) best = MoveStep{Way::LineFeeds, row - from, 0, size_t(row - from)};
    if (from > 0) {
      const int rows = row > from ? row - from : from - row;
      step_consider(best, MoveStep{Way::Relative, rows, row > from ? 'B' : 'A', relative_size(rows)});
    }
    if (r.options_.terminal.vertical_position) step_consider(best, MoveStep{Way::Absolute, row, 'd', csi_size(row)});
    return best;
  }

  // The cheapest step to a column of the row the cursor is on (or is moved
  // to, column kept): CR and CUF, CUF, CUB, BS, the cells written again, HPA.
  static MoveStep step_horizontal(const Renderer& r, int row, int column) {
    using Way = MoveStep::Way;
    std::optional<MoveStep> best = MoveStep{Way::Return, column - 1, 'C', 1 + relative_size(column - 1)};
    const int from = r.pen_.cursor_column;
    if (from == column) return MoveStep{};
    if (from > 0 && column > from) {
      step_consider(best, MoveStep{Way::Relative, column - from, 'C', relative_size(column - from)});
      if (const std::optional<size_t> gap = gap_size(r, row, from, column)) {
        step_consider(best, MoveStep{Way::Gap, column - from, 0, *gap});
      }
    }
    if (from > 0 && column < from) {
      const MoveStep left = from - column == 1 ? MoveStep{Way::Backspace, 1, 0, 1}
                                               : MoveStep{Way::Relative, from - column, 'D', relative_size(from - column)};
      step_consider(best, left);
    }
    if (r.options_.terminal.horizontal_position) {
      step_consider(best, MoveStep{Way::Absolute, column, 'G', csi_size(column)});
    }
    return *best;
  }

  // Appends the bytes of one step, on `row`.
  static void step_append(const Renderer& r, const MoveStep& step, int row, std::string& out) {
    using Way = MoveStep::Way;
    switch (step.way) {
      case Way::Stay: return;
      case Way::LineFeeds: out.append(static_cast<size_t>(step.count), '\n'); return;
      case Way::Backspace: out += '\b'; return;
      case Way::Relative: csi_append(step.count, step.final, true, out); return;
      case Way::Absolute: csi_append(step.count, step.final, false, out); return;
      case Way::Return:
        out += '\r';
        if (step.count > 0) csi_append(step.count, 'C', true, out);
        return;
      case Way::Gap:
        for (int column = r.pen_.cursor_column; column < r.pen_.cursor_column + step.count; ++column) {
          glyph_append(r, r.shown_[shown_index(r, row, column)], out);
        }
        return;
    }
  }

  // Moves the cursor to a terminal cell the shortest way known: CUP, or a
  // step along the column and one along the row.
  static void cursor_move(Renderer& r, int row, int column, std::string& out) {
    Pen& pen = r.pen_;
    if (pen.cursor_row == row && pen.cursor_column == column) return;
    const std::optional<MoveStep> vertical = step_vertical(r, row);
    const MoveStep horizontal = step_horizontal(r, row, column);
    if (vertical && vertical->size + horizontal.size < absolute_size(row, column)) {
      step_append(r, *vertical, row, out);
      step_append(r, horizontal, row, out);
    } else {
      move_absolute(row, column, out);
    }
    pen.cursor_row = row;
    pen.cursor_column = column;
  }

  // The cursor moved `count` columns on from a write: past the last column,
  // terminals disagree on where it stands, so the column counts as unknown.
  static void cursor_advance(Renderer& r, int count) {
    r.pen_.cursor_column += count;
    if (r.pen_.cursor_column > r.columns_) r.pen_.cursor_column = -1;
  }

  // --- writing cells ----------------------------------------------------------

  // Writes `look` at the cursor and notes it as shown.
  static void cell_write(Renderer& r, const Look& look, std::string& out) {
    pen_select(r, look, out);
    glyph_append(r, look, out);
    r.shown_[shown_index(r, r.pen_.cursor_row, r.pen_.cursor_column)] = look;
    // The binding keeps autowrap off for the whole run. With it on, a glyph
    // in the last column would wrap (on some terminals at once, on others
    // with the next glyph), and the bottom-right cell would scroll the whole
    // screen up one row. (GNU screen's blanker keeps it on: there the cursor
    // moves before the next glyph, the column after the last being unknown.)
    cursor_advance(r, 1);
  }

  // Notes columns first..last of a row as showing `look`.
  static void shown_set(Renderer& r, int row, int first, int last, const Look& look) {
    std::fill(r.shown_.begin() + static_cast<ptrdiff_t>(shown_index(r, row, first)),
              r.shown_.begin() + static_cast<ptrdiff_t>(shown_index(r, row, last)) + 1, look);
  }

  // The ways a run of cells that want one look can be sent.
  enum class RunWay : uint8_t { Literal, Repeat, EraseCharacters, EraseLine, EraseBelow };

  // A run: columns first..last of a row want `look` and differ from it at
  // least at both ends; the cells up to `end` want it too, and painting
  // goes on to `last_column`. `to_row_end` when every cell after it in the
  // row wants the same look; `whole_screen` when every cell of the screen is
  // the frame's to paint (an erase may reach any of them).
  struct Run {
    int row, first, last, end, last_column;
    Look look;
    bool to_row_end, whole_screen;
  };

  // What erasing from a run's first cell to the end of row `last_row` (its
  // own row: EL; the last row: ED) would do. It is harmless when every cell
  // it reaches beyond the run that shows what it wants is a blank of the
  // run's background: the cells that differ are painted after it all the
  // same, on the blank it leaves. It fixes cells when some that differ want
  // that blank; and the cursor must move on when a cell after the run in
  // its row still differs from the blank.
  struct EraseReach {
    bool harmless = true, fixes = false, move_after = false;
  };

  // The cells looked at for it come out of a budget a frame has (a few
  // times its cells): on a page of many short runs that nothing on the
  // screen is right for yet, every run's look would otherwise cross the
  // whole rest of the screen. Past the budget no erase is taken to be harmless.
  static EraseReach erase_reach(Renderer& r, const Run& run, int last_row) {
    EraseReach reach;
    const Look blank = look_blank(run.look.background);
    const size_t row_end = shown_index(r, run.row, r.columns_) + 1, end = shown_index(r, last_row, r.columns_) + 1;
    const size_t from = shown_index(r, run.row, run.last) + 1;
    if (end - std::min(from, end) > r.erase_budget_) return EraseReach{false, false, false};
    for (size_t at = from; at < end; ++at) {
      --r.erase_budget_;
      const bool right = r.shown_[at] == r.wanted_[at], wants_blank = r.wanted_[at] == blank;
      if (right && !wants_blank) return EraseReach{false, false, false};
      reach.fixes = reach.fixes || (!right && wants_blank);
      reach.move_after = reach.move_after || (at < row_end && !wants_blank);
    }
    return reach;
  }

  // Erasing fills with the current background only where the entry says bce;
  // without colours it fills with the only ones there are.
  static bool erase_exact(const Renderer& r) { return r.options_.terminal.back_colour_erase || colourless(r); }

  // True when a cell after the run, in its row, differs from what it wants.
  static bool run_more_after(const Renderer& r, const Run& run) {
    for (int column = run.end + 1; column <= run.last_column; ++column) {
      if (!(r.shown_[shown_index(r, run.row, column)] == r.wanted_[shown_index(r, run.row, column)])) return true;
    }
    return false;
  }

  // Whether the terminal has shown that REP repeats this glyph: tmux repeats
  // ASCII (and the line-drawing set's letters) but no other character, mosh
  // and GNU screen nothing at all.
  static bool repeat_shown(const TerminalCapabilities& t, const Look& look) {
    return look.glyph < 0x80 && !look.line_drawing ? t.repeat_character : t.repeat_other;
  }

  // What a repeat adds when cells after it in the row are painted: the
  // column it leaves the cursor in is not counted on, so the next cell is
  // reached by an absolute column (HPA, or CR and CUF).
  static size_t repeat_move_after(const Renderer& r, const Run& run) {
    if (!run_more_after(r, run)) return 0;
    const int next = run.last + 1;
    return r.options_.terminal.horizontal_position ? csi_size(next) : 1 + relative_size(next - 1);
  }

  // The cheapest way the terminal's capabilities allow to send a run.
  static RunWay run_way(Renderer& r, const Run& run) {
    const TerminalCapabilities& t = r.options_.terminal;
    const int count = run.last - run.first + 1;
    if (count == 1 && run.look.glyph != U' ') return RunWay::Literal;  // the common case, at once
    const int glyph = static_cast<int>(glyph_size(r, run.look));
    RunWay way = RunWay::Literal;
    int best = glyph * count;
    const auto consider = [&](RunWay candidate, int cost) {
      if (cost < best) way = candidate, best = cost;
    };
    if (count >= 2 && repeat_shown(t, run.look)) {
      // The move after it is looked for only where the repeat could win: it
      // scans the rest of the row.
      const int repeat = glyph + static_cast<int>(csi_size(count - 1));
      if (repeat < best) consider(RunWay::Repeat, repeat + static_cast<int>(repeat_move_after(r, run)));
    }
    if (run.look.glyph != U' ' || !erase_exact(r)) return way;
    if (t.erase_characters) {
      // ECH leaves the cursor where it was: the cells after it cost a move.
      const size_t move_after = run_more_after(r, run) ? relative_size(count) : 0;
      consider(RunWay::EraseCharacters, static_cast<int>(csi_size(count) + move_after));
    }
    if (!run.whole_screen) {
      if (run.to_row_end && t.erase_line) consider(RunWay::EraseLine, 3);
      return way;
    }
    // An erase that also blanks cells further on saves at least a move and
    // a byte for them. CSI J before CSI K: it reaches further.
    const auto consider_erase = [&](RunWay candidate, const EraseReach& reach) {
      if (!reach.harmless) return;
      consider(candidate, 3 + (reach.move_after ? static_cast<int>(relative_size(count)) : 0) - (reach.fixes ? 2 : 0));
    };
    if (t.erase_display) consider_erase(RunWay::EraseBelow, erase_reach(r, run, r.rows_));
    if (t.erase_line) consider_erase(RunWay::EraseLine, erase_reach(r, run, run.row));
    return way;
  }

  // Sends a run the cheapest way and notes what the terminal then shows.
  static void run_send(Renderer& r, const Run& run, std::string& out) {
    cursor_move(r, run.row, run.first, out);
    const int count = run.last - run.first + 1;
    switch (run_way(r, run)) {
      case RunWay::Literal:
        for (int i = 0; i < count; ++i) cell_write(r, run.look, out);
        return;
      case RunWay::Repeat:
        cell_write(r, run.look, out);
        csi_append(count - 1, 'b', false, out);
        shown_set(r, run.row, run.first + 1, run.last, run.look);
        // No move may depend on how far a repeat went: the next one starts
        // from an absolute column.
        r.pen_.cursor_column = -1;
        return;
      case RunWay::EraseCharacters:
        pen_select_background(r, run.look.background, out);
        csi_append(count, 'X', false, out);
        shown_set(r, run.row, run.first, run.last, run.look);
        return;
      case RunWay::EraseLine:
        pen_select_background(r, run.look.background, out);
        out += "\x1b[K";
        shown_set(r, run.row, run.first, r.columns_, run.look);
        return;
      case RunWay::EraseBelow:
        pen_select_background(r, run.look.background, out);
        out += "\x1b[J";
        shown_set(r, run.row, run.first, r.columns_, run.look);
        std::fill(r.shown_.begin() + static_cast<ptrdiff_t>(shown_index(r, run.row + 1, 1)), r.shown_.end(), run.look);
        return;
    }
  }

  // The run that starts at a cell that differs: as far as the cells want the
  // same look, and ending at the last of them that differs.
  static Run run_at(const Renderer& r, int row, int first, int last_column, bool whole_screen) {
    const Look& look = r.wanted_[shown_index(r, row, first)];
    int end = first;
    while (end < last_column && r.wanted_[shown_index(r, row, end + 1)] == look) ++end;
    int last = end;
    while (r.shown_[shown_index(r, row, last)] == look) --last;
    return Run{row, first, last, end, last_column, look, end == r.columns_ && last_column == r.columns_, whole_screen};
  }

  // The cells a frame paints: rows first..last, columns first..last.
  struct PaintArea {
    int first_row, last_row, first_column, last_column;
    bool whole_screen;  // every cell of the screen is the frame's to paint
  };

  static bool cell_right(const Renderer& r, int row, int column) {
    return r.shown_[shown_index(r, row, column)] == r.wanted_[shown_index(r, row, column)];
  }

  // The last row of the area with a cell that differs; 0: none.
  static int row_last_damaged(const Renderer& r, const PaintArea& area) {
    for (int row = area.last_row; row >= area.first_row; --row) {
      for (int column = area.first_column; column <= area.last_column; ++column) {
        if (!cell_right(r, row, column)) return row;
      }
    }
    return 0;
  }

  // Sends a row's cells that differ, run by run from the left.
  static void row_paint(Renderer& r, int row, const PaintArea& area, std::string& out) {
    for (int column = area.first_column; column <= area.last_column;) {
      if (cell_right(r, row, column)) {
        ++column;
        continue;
      }
      const Run run = run_at(r, row, column, area.last_column, area.whole_screen);
      run_send(r, run, out);
      column = run.last + 1;
    }
  }

  // The last row a frame paints, where the cursor goes on to the top-left
  // corner by an absolute move anyway: the cells after the row's last
  // repeat are sent first and the repeat last, so no absolute column is
  // needed after it (the repeat's reach is still counted on by nothing).
  // False, with nothing sent, where there is no repeat with cells after it
  // or a run would be an erase (which reaches the cells after it).
  static bool row_paint_repeat_last(Renderer& r, int row, const PaintArea& area, std::string& out) {
    constexpr size_t kMostRuns = 8;
    Run runs[kMostRuns];
    size_t count = 0, repeat_at = kMostRuns;
    for (int column = area.first_column; column <= area.last_column;) {
      if (cell_right(r, row, column)) {
        ++column;
        continue;
      }
      if (count == kMostRuns) return false;
      runs[count] = run_at(r, row, column, area.last_column, area.whole_screen);
      const RunWay way = run_way(r, runs[count]);
      if (way != RunWay::Literal && way != RunWay::Repeat) return false;
      if (way == RunWay::Repeat) repeat_at = count;
      column = runs[count++].last + 1;
    }
    if (repeat_at >= count || repeat_at + 1 == count) return false;
    for (size_t i = repeat_at + 1; i < count; ++i) run_send(r, runs[i], out);
    for (size_t i = 0; i <= repeat_at; ++i) run_send(r, runs[i], out);
    return true;
  }

  // Sends every cell whose look differs from what the terminal shows.
  // `corner_after`: the cursor goes to the top-left corner after it.
  static void paint(Renderer& r, const Layout& layout, bool corner_after, std::string& out) {
    r.erase_budget_ = 4 * r.shown_.size();
    PaintArea area{1, r.rows_, 1, r.columns_, layout.border};
    if (!layout.border) {
      area.first_row = std::max(1, 1 + layout.row_offset);
      area.last_row = std::min(r.rows_, kRows + layout.row_offset);
      area.first_column = std::max(1, 1 + layout.column_offset);
      area.last_column = std::min(r.columns_, kColumns + layout.column_offset);
    }
    const int repeat_last_row = corner_after ? row_last_damaged(r, area) : 0;
    for (int row = area.first_row; row <= area.last_row; ++row) {
      if (row == repeat_last_row && row_paint_repeat_last(r, row, area, out)) continue;
      row_paint(r, row, area, out);
    }
  }

  // --- scrolling -------------------------------------------------------------

  // About how many bytes repainting terminal rows top..bottom takes after
  // they moved up `shift` rows (the rows moved in unknown): a byte for each
  // cell that differs from the frame and a cursor move for each run of them.
  static int repaint_cost(const Renderer& r, int top, int bottom, int shift) {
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
        const bool differs = !(shown == r.wanted_[shown_index(r, row, column)]);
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
  static void scroll_apply(Renderer& r, const Layout& layout, std::string& out) {
    const PendingScroll scroll = r.scroll_;
    const bool abandoned = r.scroll_abandoned_;
    r.scroll_ = PendingScroll{};
    r.scroll_abandoned_ = false;
    if (abandoned || scroll.count == 0 || !r.options_.terminal.scroll_region) return;
    // Only the rows the terminal shows move; in a short terminal the region
    // ends at its last row, and the border cells of those rows move along
    // unchanged. Model rows above a smaller terminal's view move out of it unseen.
    const int top = std::max(1, scroll.top + layout.row_offset);
    const int bottom = std::min(scroll.bottom + layout.row_offset, r.rows_);
    if (bottom - top < scroll.count) return;
    const int scroll_cost = 16 + 2 * scroll.count;  // DECSTBM, a move, the INDs, the reset
    if (scroll_cost + repaint_cost(r, top, bottom, scroll.count) >= repaint_cost(r, top, bottom, 0)) return;
    out.append("\x1b[").append(std::to_string(top)).append(";").append(std::to_string(bottom)).append("r");
    move_absolute(bottom, 1, out);
    // IND rather than LF: no tty output setting turns it into CR LF.
    for (int i = 0; i < scroll.count; ++i) out += "\x1b" "D";
    out += "\x1b[r";
    r.pen_.cursor_row = r.pen_.cursor_column = -1;  // DECSTBM homes the cursor on most terminals, not all
    shown_shift(r, top, bottom, scroll.count);
  }

  // --- the end of a frame ---------------------------------------------------

  // Leaves G0 (ASCII) selected between frames, so that nothing written after
  // a frame (a restore, a shell) comes out as line drawing.
  static void charset_leave(Renderer& r, std::string& out) {
    if (r.pen_.shift_out == 0) return;
    out += '\x0f';
    r.pen_.shift_out = 0;
  }

  // Starts a page that stays on the normal screen: the screen cleared in the
  // default colours (it still holds what the user had before the run, which
  // must not mix with the page), which the light grey on black of the page
  // stands for from now on.
  static void normal_screen_begin(Renderer& r, std::string& out) {
    if (r.modes_left_) {
      // The leave sequence reset them: SGR 0 selects the terminal's own
      // colours, which light grey on black stand for on this page.
      screen_forget(r);
      r.pen_ = Pen{colourless(r) ? 0 : 7, 0, 0, 0, 0, -1, -1};
      r.cursor_visible_ = 1;
      r.modes_left_ = false;
    } else {
      terminal_reset(r, out);
    }
    out += "\x1b[H\x1b[2J";
    r.default_colours_ = true;
    std::fill(r.shown_.begin(), r.shown_.end(), look_blank(0));
    if (r.beep_pending_) out += '\a';
    r.beep_pending_ = false;
  }

  // Paints `frame` as a page that stays on the normal screen, laid out as
  // given, the program's own page (`own`) made to read on the user's
  // background; the cursor is the caller's to place before normal_screen_end.
  static void normal_screen_paint(Renderer& r, const DisplayFrame& frame, const Layout& layout, bool own,
                                  std::string& out) {
    wanted_fill(r, frame, layout);
    if (own) final_adapt(r, layout);
    normal_screen_begin(r, out);
    paint(r, layout, false, out);
    charset_leave(r, out);
  }

  // Ends it: the cursor shown, the colours reset. What the renderer knows now
  // is the normal screen's; a later frame starts afresh.
  static void normal_screen_end(Renderer& r, std::string& out) {
    const Pen& pen = r.pen_;
    if (r.cursor_visible_ != 1) out += "\x1b[?25h";
    // The terminal's own colours and no attribute: SGR 0 again only where the page changed them.
    const bool reset = pen.foreground == (colourless(r) ? 0 : 7) && pen.background == 0 && pen.blink == 0 && pen.bold <= 0;
    if (!reset) out += "\x1b[0m";
    r.cursor_visible_ = 1;
    r.default_colours_ = false;
    r.full_repaint_ = true;
    r.drawing_state_known_ = false;
  }

  // Moves the cursor to the frame's cursor cell, or the nearest one shown.
  static void cursor_place(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    const int row = std::clamp(frame.cursor_row, 1, kRows) + layout.row_offset;
    const int column = std::clamp(frame.cursor_column, 1, kColumns) + layout.column_offset;
    // A cursor outside the view of a smaller terminal (one that cannot be
    // hidden, which the view does not follow) stands at its nearest edge.
    cursor_move(r, std::clamp(row, 1, r.rows_), std::clamp(column, 1, r.columns_), out);
  }

  // The cursor of the page left on the normal screen: at the start of a line
  // of the page it is at the start of the terminal's line, where the
  // shell's prompt begins, not indented by the centring.
  static void final_cursor_place(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    if (frame.cursor_column > 1) return cursor_place(r, frame, layout, out);
    const int row = std::clamp(frame.cursor_row, 1, kRows) + layout.row_offset;
    cursor_move(r, std::clamp(row, 1, r.rows_), 1, out);
  }

  // Shows or hides the cursor in the frame's shape, sending only what changed.
  static void cursor_show(Renderer& r, CursorShape shape, std::string& out) {
    const bool can_hide = r.options_.terminal.cursor_visibility;
    if (shape == CursorShape::Hidden) {
      if (r.cursor_visible_ != 0 && can_hide) out += "\x1b[?25l";
      r.cursor_visible_ = 0;
      return;
    }
    // DECSCUSR 3 and 1: blinking underline and blinking block, as a text
    // display's cursor blinks. There is no half-cell shape, so the lower half
    // shows as a block.
    const int style = shape == CursorShape::Underline ? 3 : 1;
    if (r.cursor_style_ != style) out.append("\x1b[").append(std::to_string(style)).append(" q");
    cursor_colour_set(r, out);
    if (r.cursor_visible_ != 1 && can_hide) out += "\x1b[?25h";
    r.cursor_style_ = style;
    r.cursor_style_sent_ = true;
    r.cursor_visible_ = 1;
  }

  // The cursor in the model's light grey the first time it shows, so it
  // shows on the black page even where the user's theme draws it black. A
  // hidden cursor's colour is never set: the saver leaves it alone.
  static void cursor_colour_set(Renderer& r, std::string& out) {
    if (r.cursor_colour_sent_ || !r.options_.terminal.cursor_colour) return;
    out += "\x1b]12;rgb:aa/aa/aa\x07";
    r.cursor_colour_sent_ = true;
  }

  // The cursor goes to the frame's cell where it shows. A hidden one waits
  // at the top-left corner: xterm moves the normal screen's rows by the
  // alternate screen's cursor when the window shrinks, and from there it
  // moves none of the user's rows that still fit.
  static bool cursor_waits_in_corner(const Renderer& r, const DisplayFrame& frame) {
    return frame.cursor == CursorShape::Hidden && r.options_.terminal.cursor_visibility;
  }
  static void cursor_finish(Renderer& r, const DisplayFrame& frame, const Layout& layout, std::string& out) {
    if (!cursor_waits_in_corner(r, frame)) {
      cursor_place(r, frame, layout, out);
    } else {
      cursor_move(r, 1, 1, out);
    }
    cursor_show(r, frame.cursor, out);
  }
};

Renderer::Renderer(RenderOptions options) : options_(std::move(options)) {
  Impl::glyphs_fill(*this);
  Impl::backdrop_set(*this, options_.user_background);
}

void Renderer::set_user_background(std::optional<uint32_t> rgb) {
  options_.user_background = rgb;
  Impl::backdrop_set(*this, rgb);
}

void Renderer::resize(int terminal_rows, int terminal_columns) {
  rows_ = std::clamp(terminal_rows, 1, kMaxTerminalSide);
  columns_ = std::clamp(terminal_columns, 1, kMaxTerminalSide);
  full_repaint_ = true;
}

void Renderer::invalidate() {
  full_repaint_ = true;
  drawing_state_known_ = false;
  cursor_visible_ = -1;
  cursor_style_ = -1;
}

void Renderer::note_cursor_hidden() { cursor_visible_ = 0; }

void Renderer::note_modes_left() { modes_left_ = true; }

void Renderer::set_terminal(const TerminalCapabilities& terminal) {
  options_.terminal = terminal;
  Impl::glyphs_fill(*this);
  full_repaint_ = true;
}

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
  modes_left_ = false;  // a frame on the alternate screen starts from its own reset
  // Scrolls noted in model rows do not carry over a view that moved.
  if (Impl::view_follow(*this, frame, frame.cursor != CursorShape::Hidden)) scroll_abandoned_ = true;
  const Layout layout = Impl::layout_of(*this, true);
  Impl::wanted_fill(*this, frame, layout);
  if (full_repaint_) {
    // After a resize the colours, the character set and the cursor's
    // visibility are as the last frame left them: only the screen is new.
    if (drawing_state_known_) {
      Impl::screen_forget(*this);
    } else {
      Impl::terminal_reset(*this, out);
    }
    Impl::screen_clear(*this, out);
    full_repaint_ = false;
  }
  if (beep_pending_) out += '\a';
  beep_pending_ = false;
  Impl::scroll_apply(*this, layout, out);
  Impl::paint(*this, layout, Impl::cursor_waits_in_corner(*this, frame), out);
  Impl::charset_leave(*this, out);
  Impl::cursor_finish(*this, frame, layout, out);
}

void Renderer::render_final(const DisplayFrame& frame, std::string& out) {
  // Where the frames showed the page, so that it does not jump when it
  // moves to the normal screen; the cursor shows there whatever the frame says.
  Impl::view_follow(*this, frame, true);
  const Layout layout = Impl::layout_of(*this, false);
  Impl::normal_screen_paint(*this, frame, layout, true, out);
  Impl::final_cursor_place(*this, frame, layout, out);
  Impl::normal_screen_end(*this, out);
}

void Renderer::render_cleared(std::string& out) {
  // SGR 0 first: the clear fills with the colours selected.
  out += "\x1b[0m\x1b[H\x1b[2J";
  // The colours went back to the terminal's own: nothing the frames set is
  // known to hold any more, so whatever comes next starts from a reset.
  Impl::terminal_forget(*this);
  full_repaint_ = true;
}

void Renderer::set_surroundings(int rows, int columns, std::vector<Cell> cells) {
  const bool fits = rows > 0 && columns > 0 && cells.size() == static_cast<size_t>(rows) * static_cast<size_t>(columns);
  surroundings_rows_ = fits ? rows : 0;
  surroundings_columns_ = fits ? columns : 0;
  surroundings_ = fits ? std::move(cells) : std::vector<Cell>{};
}

void Renderer::render_write_back(const DisplayFrame& frame, int cursor_row, int cursor_column, std::string& out) {
  DisplayFrame page = frame;
  page.surroundings = true;
  page.border = 0;  // where nothing is known, the terminal's own blank
  // The user's own screen, in its own colours.
  Impl::normal_screen_paint(*this, page, layout_centred(rows_, columns_), false, out);
  Impl::cursor_move(*this, std::clamp(cursor_row, 1, rows_), std::clamp(cursor_column, 1, columns_), out);
  Impl::normal_screen_end(*this, out);
}

TextAreaPlace Renderer::place() const {
  const Layout layout = Impl::layout_of(*this, true);
  return TextAreaPlace{layout.row_offset, layout.column_offset};
}

TextAreaPlace text_area_place(int terminal_rows, int terminal_columns) {
  return TextAreaPlace{std::max(0, (terminal_rows - kRows) / 2), std::max(0, (terminal_columns - kColumns) / 2)};
}

}  // namespace platform
