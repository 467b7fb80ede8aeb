#include "platform/terminal/output/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/output/terminal_modes.h"
#include "platform/terminal/output/user_colours.h"
#include "tests/support/terminal/capability_sets.h"
#include "tests/support/page.h"

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::DisplayFrame;
using platform::kColumns;
using platform::kRows;
using platform::Renderer;
using platform::RenderOptions;
using platform::TerminalCapabilities;
using platform::TextAreaPlace;
using testing_support::capabilities_full;
using testing_support::capabilities_none;
using testing_support::capabilities_truecolor;
using testing_support::render_options;

using testing_support::Page;

// A colour as libvterm reports it: a palette index, or 24-bit RGB.
struct Colour {
  bool indexed = true;
  int value = 0;  // the index 0-15, or 0xRRGGBB
  bool is_default = false;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// What one terminal cell shows.
struct Shown {
  char32_t glyph = U' ';
  Colour foreground, background;
  bool blink = false;
};

// A terminal emulated by libvterm, fed the renderer's bytes, with autowrap
// off as the terminal binding sets it, and bold shown in the bright colour
// as an 8-colour terminal (the Linux console) shows it.
class Terminal {
 public:
  Terminal(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Terminal::on_termprop;
    callbacks_.bell = &Terminal::on_bell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  int rows() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return rows;
  }
  int columns() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return columns;
  }

  // The cell at a 1-based row and column.
  Shown cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    Shown shown;
    shown.glyph = c.chars[0] == 0 ? U' ' : c.chars[0];
    shown.foreground = colour_of(c.fg);
    shown.background = colour_of(c.bg);
    shown.blink = c.attrs.blink != 0;
    return shown;
  }

  // The cursor position, 1-based.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = false;  // libvterm's own start is a steady cursor
  int bells = 0;

 private:
  // A colour as an index 0-15, or as RGB (the 256-colour ones too).
  Colour colour_of(VTermColor c) const {
    Colour colour;
    colour.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) vterm_screen_convert_color_to_rgb(screen_, &c);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
      colour.value = c.indexed.idx;
    } else {
      colour.indexed = false;
      colour.value = (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
    }
    return colour;
  }
  static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = value->boolean != 0;
    return 1;
  }
  static int on_bell(void* user) {
    ++static_cast<Terminal*>(user)->bells;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// --- what the terminal should show -----------------------------------------

// The exact standard text palette, and PC colour numbers in ANSI order.
constexpr int kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kAnsiIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// An entry without colours: every cell in the terminal's own.
bool colourless(const RenderOptions& options) { return options.terminal.colours == 0 && !options.terminal.truecolor; }

// A colour as the terminal should show it: the terminal's own without
// colours; an entry of 8 colours shows a bright background as its dark twin.
Colour expected_colour(int pc_colour, const RenderOptions& options, bool background = false) {
  if (colourless(options)) return Colour{false, 0, true};
  const bool eight = options.terminal.known && options.terminal.colours < 16 && !options.terminal.truecolor;
  if (background && eight) pc_colour &= 7;
  return options.terminal.truecolor ? Colour{false, kPalette[pc_colour], false}
                                    : Colour{true, kAnsiIndex[pc_colour], false};
}

// The terminal's own colour stands for itself, whatever its value.
bool colour_matches(const Colour& want, const Colour& seen) {
  return want.is_default ? seen.is_default : want == seen;
}

// libvterm's Unicode for the line-drawing bytes the renderer uses.
char32_t line_drawing_glyph(char byte) {
  switch (byte) {
    case 'a': return 0x2592;
    case 'j': return 0x2518;
    case 'k': return 0x2510;
    case 'l': return 0x250C;
    case 'm': return 0x2514;
    case 'n': return 0x253C;
    case 'q': return 0x2500;
    case 't': return 0x251C;
    case 'u': return 0x2524;
    case 'v': return 0x2534;
    case 'w': return 0x252C;
    case 'x': return 0x2502;
    default: return 0;
  }
}

// True when the terminal shows a colour exactly as a background.
bool background_is_exact(int colour, const RenderOptions& options) {
  if (colourless(options)) return colour == 0;
  return colour < 8 || options.terminal.colours >= 16 || options.terminal.truecolor;
}

// A cell as the terminal should show it: glyph, colours and blink.
Shown expected_cell(Cell cell, const RenderOptions& options) {
  int foreground = cell.attr & 15, background = (cell.attr >> 4) & 7;
  const bool blink = (cell.attr & 0x80) != 0;
  char32_t glyph = 0;
  const auto drawing = platform::cp437_to_line_drawing(cell.ch);
  if (cell.ch == 219 && !blink && background_is_exact(foreground, options)) {
    glyph = U' ';  // the full block: a blank in its colour
    background = foreground;
  } else if (options.utf8) {
    glyph = platform::cp437_to_unicode(cell.ch);
  } else if (drawing && options.terminal.line_drawing) {
    glyph = line_drawing_glyph(*drawing);
  } else {
    glyph = static_cast<unsigned char>(platform::cp437_to_ascii(cell.ch));
  }
  if (glyph == 0xA0) glyph = U' ';
  return Shown{glyph, expected_colour(foreground, options), expected_colour(background, options, true), blink};
}

// Describes a cell for a failure message.
std::string describe(const Shown& s) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %s%06X bg %s%06X%s", static_cast<unsigned>(s.glyph),
                s.foreground.indexed ? "#" : "", s.foreground.value, s.background.indexed ? "#" : "",
                s.background.value, s.blink ? " blink" : "");
  return text;
}

// Same look: a blank shows neither its foreground nor its blink.
bool looks_same(const Shown& want, const Shown& seen) {
  if (want.glyph != seen.glyph || !colour_matches(want.background, seen.background)) return false;
  return want.glyph == U' ' || (colour_matches(want.foreground, seen.foreground) && want.blink == seen.blink);
}

// Where model row 1, column 1 lands on a terminal of this size.
std::pair<int, int> area_offset(int rows, int columns) {
  return {std::max(0, (rows - kRows) / 2), std::max(0, (columns - kColumns) / 2)};
}

// Every cell of the terminal against the page (centred, with the border),
// and the cursor; reports the first few differences.
// The page as the renderer placed it: centred, or the view of a smaller
// terminal (`place`, from Renderer::place; nullopt: the centred place).
testing::AssertionResult ShowsPage(const Terminal& term, const Page& page, const RenderOptions& options,
                                   std::optional<TextAreaPlace> place = std::nullopt) {
  const auto [row_offset, column_offset] =
      place ? std::make_pair(place->row_offset, place->column_offset) : area_offset(term.rows(), term.columns());
  Shown border{U' ', {}, expected_colour(page.border, options, true), false};
  std::string faults;
  int count = 0;
  for (int row = 1; row <= term.rows(); ++row) {
    for (int column = 1; column <= term.columns(); ++column) {
      const int mr = row - row_offset, mc = column - column_offset;
      const bool inside = mr >= 1 && mr <= kRows && mc >= 1 && mc <= kColumns;
      const Shown want = inside ? expected_cell(page.at(mr, mc), options) : border;
      const Shown seen = term.cell(row, column);
      if (looks_same(want, seen)) continue;
      if (++count <= 5) {
        faults += "\n  (" + std::to_string(row) + "," + std::to_string(column) + ") want " + describe(want) +
                  ", shows " + describe(seen);
      }
    }
  }
  const int want_row = std::min(page.cursor_row + row_offset, term.rows());
  const int want_column = std::min(page.cursor_column + column_offset, term.columns());
  // A hidden cursor may stand anywhere.
  const bool cursor_shows = page.cursor != CursorShape::Hidden || !options.terminal.cursor_visibility;
  if (cursor_shows && term.cursor() != std::make_pair(want_row, want_column)) {
    faults += "\n  cursor at (" + std::to_string(term.cursor().first) + "," + std::to_string(term.cursor().second) +
              "), want (" + std::to_string(want_row) + "," + std::to_string(want_column) + ")";
  }
  if (term.cursor_visible != (page.cursor != CursorShape::Hidden)) faults += "\n  cursor visibility differs";
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " cells differ:" << faults;
}

// --- the byte-stream checker -------------------------------------------------

// True when a CSI sequence with these parameters and final byte is one the
// renderer may send to a terminal with these capabilities.
// True when every SGR parameter is one the entry offers: none of the
// colours where it lists none, no aixterm 90-107 where it lists 8.
bool sgr_allowed(std::string_view params, const TerminalCapabilities& t) {
  const bool colourless = t.colours == 0 && !t.truecolor, eight = t.known && t.colours < 16 && !t.truecolor;
  for (size_t start = 0; start <= params.size();) {
    const size_t end = std::min(params.find(';', start), params.size());
    const int p = end > start ? std::stoi(std::string(params.substr(start, end - start))) : 0;
    if (colourless && p != 0 && p != 5 && p != 25) return false;
    if (eight && p >= 90) return false;
    start = end + 1;
  }
  return true;
}

bool csi_allowed(std::string_view params, char final, const TerminalCapabilities& t) {
  // Erasing paints only where it fills with the background, or where there are no colours.
  const bool erase = t.back_colour_erase || (t.colours == 0 && !t.truecolor);
  switch (final) {
    case 'H': case 'A': case 'B': case 'C': case 'D': return true;
    case 'm': return sgr_allowed(params, t);
    case 'r': return t.scroll_region;
    case 'J': return params == "2" || (erase && t.erase_display && params.empty());
    case 'K': return erase && t.erase_line && params.empty();
    case 'X': return erase && t.erase_characters;
    case 'b': return t.repeat_character || t.repeat_other;
    case 'G': return t.horizontal_position;
    case 'd': return t.vertical_position;
    default: return false;
  }
}

// Length of the escape sequence at `at` if it is one the renderer means to
// send to this terminal (moves, SGR, erasures and repeats it allows, DECSTBM,
// cursor visibility and shape, character sets, IND); 0 otherwise.
size_t sequence_length(std::string_view s, size_t at, const RenderOptions& options) {
  if (at + 1 >= s.size()) return 0;
  const char kind = s[at + 1];
  if (kind == 'D') return 2;
  if (kind == '(') return at + 2 < s.size() && s[at + 2] == 'B' ? 3 : 0;
  if (kind == ')') return at + 2 < s.size() && s[at + 2] == '0' && !options.utf8 ? 3 : 0;
  if (kind != '[') return 0;
  size_t i = at + 2;
  const bool private_mode = i < s.size() && s[i] == '?';
  if (private_mode) ++i;
  const size_t params = i;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return 0;
  const std::string_view param_text = s.substr(params, i - params);
  if (private_mode) {
    const bool visibility = param_text == "25" && (s[i] == 'h' || s[i] == 'l');
    return visibility && options.terminal.cursor_visibility ? i + 1 - at : 0;
  }
  if (s[i] == ' ') return i + 1 < s.size() && s[i + 1] == 'q' ? i + 2 - at : 0;
  return csi_allowed(param_text, s[i], options.terminal) ? i + 1 - at : 0;
}

// Length of a well-formed UTF-8 character at `at` that is no C1 control; 0 otherwise.
size_t utf8_glyph_length(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > s.size()) return 0;
  char32_t cp = lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp >= 0x80 && cp < 0xA0 ? 0 : length;
}

// Why the output is not only glyphs and the sequences the renderer may send
// to this terminal (and at most `bells` BELs); empty when it is.
std::string stream_fault(std::string_view s, const RenderOptions& options, int bells = 0) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t length = 1;
    if (b == 0x1B) {
      length = sequence_length(s, i, options);
    } else if (b == '\a') {
      length = bells-- > 0 ? 1 : 0;
    } else if (b >= 0x80) {
      length = options.utf8 ? utf8_glyph_length(s, i) : 0;
    } else if (b == 0x0E) {
      length = options.utf8 ? 0 : 1;  // SO, for the line-drawing set alone
    } else if (b == 0x0F) {
      length = 1;  // SI: ASCII, also after whatever was there before
    } else if (b < 0x20 || b == 0x7F) {
      length = (b == '\r' || b == '\n' || b == '\b') ? 1 : 0;
    }
    if (length == 0) return "stray byte " + std::to_string(b) + " at offset " + std::to_string(i);
    i += length;
  }
  return {};
}

// Why a printable character other than a line-drawing one goes out while
// the line-drawing set is shifted in (SO), sequences aside; empty if none does.
std::string shift_out_fault(std::string_view s) {
  bool shifted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char b = s[i];
    if (b == 0x1B) {
      // Skip the sequence: ESC and one byte, or CSI up to its final byte.
      if (++i < s.size() && (s[i] == '[' || s[i] == '(' || s[i] == ')')) {
        const bool csi = s[i] == '[';
        ++i;
        while (csi && i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      }
      continue;
    }
    if (b == 0x0E || b == 0x0F) shifted = b == 0x0E;
    const bool printable = b >= 0x20 && b <= 0x7E;
    if (shifted && printable && std::string_view("ajklmnqtuvwx").find(b) == std::string_view::npos) {
      return "'" + std::string(1, b) + "' while shifted out, at offset " + std::to_string(i);
    }
  }
  return {};
}

// One set of render options the tests run under, with its name.
struct OptionSet {
  const char* name;
  RenderOptions options;
};

// UTF-8 glyphs without the line-drawing set or colours beyond the 8.
TerminalCapabilities capabilities_plain_ascii() {
  TerminalCapabilities caps = capabilities_none();
  caps.line_drawing = false;
  return caps;
}

// An entry that lists no colours (vt100).
TerminalCapabilities capabilities_colourless() {
  TerminalCapabilities caps = capabilities_none();
  caps.known = true;
  caps.colours = 0;
  return caps;
}

// An entry of 8 colours with bce and ECH (linux).
TerminalCapabilities capabilities_eight_colours() {
  TerminalCapabilities caps = capabilities_none();
  caps.known = true;
  caps.back_colour_erase = true;
  caps.erase_characters = true;
  caps.horizontal_position = caps.vertical_position = true;
  return caps;
}

// The capability sets: bce + rep + ech, none of them, the line-drawing set
// and ASCII (with and without the set), and 24-bit colour.
const OptionSet kOptionSets[] = {
    {"BceRepEch", render_options(true, capabilities_full())},
    {"None", render_options(true, capabilities_none())},
    {"AsciiLineDrawing", render_options(false, capabilities_full())},
    {"AsciiOnly", render_options(false, capabilities_plain_ascii())},
    {"Truecolor", render_options(true, capabilities_truecolor())},
    {"Colourless", render_options(true, capabilities_colourless())},
    {"EightColours", render_options(true, capabilities_eight_colours())},
};

std::string option_name(const testing::TestParamInfo<OptionSet>& info) { return info.param.name; }

// A page that holds every code with a spread of attributes, blink included.
Page every_code_page() {
  Page page;
  for (size_t i = 0; i < page.cells.size(); ++i) {
    page.cells[i] = Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 37 + i / 256) % 256)};
  }
  page.cursor = CursorShape::Block;
  page.cursor_row = 13;
  page.cursor_column = 41;
  return page;
}

// A page of numbered text lines in rows 1-24 and a status line in row 25.
Page text_page() {
  Page page;
  for (int row = 1; row <= 24; ++row) {
    page.write(row, 1, "line " + std::to_string(row) + " of the text window, with some words", 0x07);
  }
  page.write(25, 1, " status line that stays ", 0x70);
  return page;
}

class RendererOptionsTest : public testing::TestWithParam<OptionSet> {};
INSTANTIATE_TEST_SUITE_P(AllOptions, RendererOptionsTest, testing::ValuesIn(kOptionSets), option_name);

TEST_P(RendererOptionsTest, FirstFramePaintsEveryCodeAsItsGlyphAndRepeatSendsNothing) {
  const RenderOptions options = GetParam().options;
  Renderer renderer(options);
  Terminal term(kRows, kColumns, options.utf8);
  const Page page = every_code_page();
  std::string out;
  renderer.render(page.frame(), out);
  EXPECT_EQ(stream_fault(out, options), "");
  if (!options.utf8) {
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  }
  term.feed(out);
  // Control codes that acted would have moved the cursor or left cells blank.
  EXPECT_TRUE(ShowsPage(term, page, options));
  EXPECT_EQ(term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);

  std::string again;
  renderer.render(page.frame(), again);
  EXPECT_EQ(again, "");
}

TEST_P(RendererOptionsTest, RandomFramesScrollsAndResizesKeepTheTerminalEqualToTheModel) {
  const RenderOptions options = GetParam().options;
  std::mt19937 random(20240601);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Renderer renderer(options);
  Terminal term(kRows, kColumns, options.utf8);
  Page page = text_page();
  for (int step = 0; step < 300; ++step) {
    const int action = pick(0, 9);
    if (action <= 4) {
      // A rectangle of random cells, some of them control codes.
      const int top = pick(1, 25), left = pick(1, 80), bottom = std::min(25, top + pick(0, 4));
      const int right = std::min(80, left + pick(0, 20));
      for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) page.at(r, c) = Cell{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255))};
    } else if (action <= 7) {
      for (int n = pick(1, 3); n > 0; --n) {
        page.scroll_up(1, 24, static_cast<uint8_t>(pick(0, 0x7F)));
        page.write(24, pick(1, 40), "new text", static_cast<uint8_t>(pick(0, 255)));
        renderer.note_scroll(1, 24);
      }
    } else if (action == 8) {
      const int rows = pick(1, 45), columns = pick(1, 130);
      renderer.resize(rows, columns);
      term.resize(rows, columns);
      page.border = static_cast<uint8_t>(pick(0, 15));
    } else {
      page.cursor = static_cast<CursorShape>(pick(0, 3));
    }
    page.cursor_row = pick(1, 25);
    page.cursor_column = pick(1, 80);
    std::string out;
    renderer.render(page.frame(), out);
    ASSERT_EQ(stream_fault(out, options), "") << "step " << step;
    ASSERT_EQ(shift_out_fault(out), "") << "step " << step;
    term.feed(out);
    ASSERT_TRUE(ShowsPage(term, page, options, renderer.place())) << "step " << step << ", terminal " << term.rows() << "x"
                                                << term.columns();
  }
}

TEST_P(RendererOptionsTest, ColoursAreTheExactPaletteOrTheAnsiColoursAndBlinkIsShown) {
  const RenderOptions options = GetParam().options;
  Renderer renderer(options);
  Terminal term(kRows, kColumns, options.utf8);
  Page page;
  for (int colour = 0; colour < 16; ++colour) {
    page.at(1, colour + 1) = Cell{'A', static_cast<uint8_t>(colour)};                  // every foreground
    page.at(2, colour + 1) = Cell{' ', static_cast<uint8_t>((colour & 7) << 4)};       // every background
    page.at(3, colour + 1) = Cell{'B', static_cast<uint8_t>(0x80 | ((colour << 4) & 0x70) | colour)};  // blinking
  }
  std::string out;
  renderer.render(page.frame(), out);
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
  EXPECT_TRUE(colour_matches(expected_colour(4, options), term.cell(1, 5).foreground));  // red, whatever the order
  EXPECT_TRUE(term.cell(3, 1).blink);
  EXPECT_FALSE(term.cell(1, 1).blink);
}

// --- damage -------------------------------------------------------------------

TEST(RendererDamage, AMovedBoxSendsOnlyTheCellsItLeftAndTheCellsItCovers) {
  const RenderOptions options = render_options(true, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, true);
  Page page;
  page.fill(Cell{32, 0x0F});
  page.draw_box(5, 10, 15, 0x1E, " AWAY NOW  ");
  std::string out;
  renderer.render(page.frame(), out);
  term.feed(out);
  ASSERT_TRUE(ShowsPage(term, page, options));

  Page moved;
  moved.fill(Cell{32, 0x0F});
  moved.draw_box(17, 52, 15, 0x4F, " AWAY NOW  ");
  out.clear();
  renderer.render(moved.frame(), out);
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, moved, options));
  // 90 cells change: 45 blanks (1 byte each) and 45 box cells (frame glyphs
  // are 3 bytes of UTF-8), with one move and a colour change or two per row.
  EXPECT_LT(out.size(), 45u + 32u * 3u + 13u + 6u * 20u) << out.size();
}

TEST(RendererDamage, CellsThatLookTheSameAreNotSentAgain) {
  struct Case {
    const char* what;
    Cell before, after;
    bool sends;
  };
  const Case cases[] = {
      {"blank with another foreground", {32, 0x17}, {32, 0x1C}, false},
      {"code 0 and code 32", {0, 0x17}, {32, 0x17}, false},
      {"no-break space and blank", {255, 0x20}, {32, 0x2F}, false},
      {"blinking blank", {32, 0x17}, {32, 0x97}, false},
      {"blank with another background", {32, 0x17}, {32, 0x27}, true},
      {"letter with another foreground", {'x', 0x17}, {'x', 0x1C}, true},
      {"letter that starts to blink", {'x', 0x17}, {'x', 0x97}, true},
  };
  for (const Case& c : cases) {
    Renderer renderer(render_options(true, capabilities_truecolor()));
    Page page;
    page.at(10, 10) = c.before;
    std::string out;
    renderer.render(page.frame(), out);
    page.at(10, 10) = c.after;
    out.clear();
    renderer.render(page.frame(), out);
    EXPECT_EQ(!out.empty(), c.sends) << c.what << ": " << testing::PrintToString(out);
  }
}

TEST(RendererDamage, ShortGapsAreWrittenThroughAndNearCellsReachedByRelativeMoves) {
  Renderer renderer(render_options(true, capabilities_full()));
  Page page;
  std::string out;
  renderer.render(page.frame(), out);
  // Two letters two cells apart on one row: the gap is cheaper to write
  // again than to skip; the next row is reached with LF and CR, and the
  // hidden cursor then waits at the top-left corner.
  page.at(4, 10) = Cell{'a', 7};
  page.at(4, 13) = Cell{'b', 7};
  page.at(5, 1) = Cell{'c', 7};
  out.clear();
  renderer.render(page.frame(), out);
  EXPECT_EQ(out, "\x1b[4;10H\x1b[37ma  b\n\rc\x1b[H");
}

TEST(RendererDamage, InvalidateRepaintsEverythingOverWhateverTheTerminalShows) {
  const RenderOptions options = render_options(true, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, true);
  const Page page = every_code_page();
  std::string out;
  renderer.render(page.frame(), out);
  term.feed(out);
  term.feed("\x1b[0;1;7;44m\x1b[2J\x1b(0junk\x1b[10;10Hmore\x1b[5;20r");  // left behind by another program
  renderer.invalidate();
  out.clear();
  renderer.render(page.frame(), out);
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
  term.feed("\x1b[1;1Hq");  // the ASCII set and the whole screen's scroll region are back
  EXPECT_EQ(term.cell(1, 1).glyph, U'q');
}

// --- erase, repeat, moves and blocks by capability ---------------------------------

// A black page with one box, as the saver shows it.
Page saver_page(int top, int left, uint8_t attr) {
  Page page(Cell{32, 0x0F});
  page.draw_box(top, left, 15, attr, " AWAY NOW    ");
  return page;
}

// Renders `page`, feeds the terminal and checks it shows the page; the bytes sent.
std::string render_checked(Renderer& renderer, Terminal& term, const Page& page, const RenderOptions& options) {
  std::string out;
  renderer.render(page.frame(), out);
  EXPECT_EQ(stream_fault(out, options), "");
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
  return out;
}

TEST(RendererErase, AFullRepaintClearsInTheBackgroundAndABlackPageIsNeverSentAgain) {
  for (const auto& [name, options] : kOptionSets) {
    SCOPED_TRACE(name);
    Renderer renderer(options);
    Terminal term(kRows, kColumns, options.utf8);
    term.feed("\x1b[44;33mwhat the user had\x1b[12;40Hon the screen\x1b[0m");
    const Page black(Cell{32, 0x0F});
    const std::string first = render_checked(renderer, term, black, options);
    if (options.terminal.back_colour_erase || colourless(options)) {
      // Every cell then known black (or the terminal's own): nothing but the clear itself.
      EXPECT_LT(first.size(), 40u) << testing::PrintToString(first);
      EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    } else {
      // Erasing would fill in the terminal's default colours: blanks are written.
      EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);
      EXPECT_GE(first.size(), 25u * 6u) << "every row written";
    }
    std::string again;
    renderer.render(black.frame(), again);
    EXPECT_EQ(again, "");
  }
}

TEST(RendererErase, AWipeUsesTheCheapestEraseOrRepeatTheTerminalHas) {
  struct Case {
    const char* what;
    TerminalCapabilities caps;
    int kept_row, kept_column;  // text shown before and after, which no erase may take; 0: none
    Page after;
    const char* expected;  // a sequence the wipe uses
    const char* unexpected;  // one it must not use; nullptr: none
  };
  TerminalCapabilities ech_only = capabilities_full();
  ech_only.repeat_character = ech_only.repeat_other = false;
  TerminalCapabilities rep_only = capabilities_none();
  rep_only.repeat_character = rep_only.repeat_other = true;
  const Page black(Cell{32, 0x0F});
  const Case cases[] = {
      {"text right of the old box: ECH", ech_only, 5, 70, saver_page(17, 52, 0x4F), "\x1b[15X", "\x1b[K"},
      {"text below, nothing after it in the row: EL", capabilities_full(), 20, 1, black, "\x1b[K", "\x1b[J"},
      {"nothing after it at all: ED", capabilities_full(), 0, 0, black, "\x1b[J", nullptr},
      // The new box is drawn on the blank the erase leaves: one ED for the whole wipe.
      {"the new box below it: ED, then the box", capabilities_full(), 0, 0, saver_page(17, 52, 0x4F), "\x1b[J",
       "\x1b[K"},
      {"no bce: blanks, repeated", rep_only, 5, 70, saver_page(17, 52, 0x4F), " \x1b[14b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderOptions options = render_options(true, c.caps);
    Renderer renderer(options);
    Terminal term(kRows, kColumns, true);
    Page before = saver_page(5, 10, 0x1E), after = c.after;
    if (c.kept_row > 0) {
      before.write(c.kept_row, c.kept_column, "stays", 0x07);
      after.write(c.kept_row, c.kept_column, "stays", 0x07);
    }
    render_checked(renderer, term, before, options);
    const std::string out = render_checked(renderer, term, after, options);
    EXPECT_NE(out.find(c.expected), std::string::npos) << testing::PrintToString(out);
    if (c.unexpected) {
      EXPECT_EQ(out.find(c.unexpected), std::string::npos) << testing::PrintToString(out);
    }
    EXPECT_EQ(out.find("stays"), std::string::npos) << "text kept on the screen is never sent again";
  }
}

TEST(RendererRepeat, RunsAreRepeatedFromThreeLineDrawingGlyphsOrSixAsciiCharacters) {
  struct Case {
    uint8_t code;
    int run;
    bool utf8;
    bool repeated;
  };
  const Case cases[] = {{205, 2, true, false}, {205, 3, true, true},  {'A', 5, true, false},
                        {'A', 6, true, true},  {205, 5, false, false}, {205, 6, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " x" + std::to_string(c.run) + (c.utf8 ? " utf8" : " line drawing"));
    for (bool shown : {true, false}) {
      TerminalCapabilities caps = capabilities_full();
      caps.repeat_character = caps.repeat_other = shown;
      const RenderOptions options = render_options(c.utf8, caps);
      Renderer renderer(options);
      Terminal term(kRows, kColumns, c.utf8);
      Page page(Cell{32, 0x0F});
      for (int i = 0; i < c.run; ++i) page.at(8, 20 + i) = Cell{c.code, 0x1E};
      const std::string out = render_checked(renderer, term, page, options);
      const bool repeats = std::regex_search(out, std::regex("\x1b\\[[0-9]+b"));
      EXPECT_EQ(repeats, c.repeated && shown) << testing::PrintToString(out);
      EXPECT_EQ(shift_out_fault(out), "");
    }
  }
}

// Where a repeat goes wrong after all (a terminal that stops doing REP, a
// count it cuts short), only the repeated cells are missing: every cell
// after a run is reached by a move that does not count on the run, the
// frame after one too (the last row's repeat goes last, before the move to
// the corner).
TEST(RendererRepeat, ATerminalThatIgnoresRepLosesOnlyTheRepeatedCells) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "utf8" : "line drawing");
    const RenderOptions options = render_options(utf8, capabilities_full());
    Renderer renderer(options);
    Terminal term(kRows, kColumns, utf8);
    const Page first = saver_page(5, 10, 0x1E);
    std::string out;
    renderer.render(first.frame(), out);
    const Page moved = saver_page(12, 30, 0x4F), last = saver_page(18, 52, 0x2E);
    std::string moved_out, last_out;
    renderer.render(moved.frame(), moved_out);
    renderer.render(last.frame(), last_out);
    // The box's bottom row: its right-hand corner first, then the repeat
    // of its frame, which nothing but the absolute move home follows (and
    // SI, where the frame was drawn in the line-drawing set).
    EXPECT_TRUE(std::regex_search(moved_out, std::regex("\x1b\\[[0-9]+b\x0f?\x1b\\[H$"))) << testing::PrintToString(moved_out);
    const std::regex repeat("\x1b\\[[0-9]+b");
    term.feed(std::regex_replace(out + moved_out + last_out, repeat, ""));
    // The corners, the message and the right-hand frame of each box stand
    // where the page has them; the box before is wiped.
    for (const auto& [page, top, left] : {std::tuple(&moved, 12, 30), std::tuple(&last, 18, 52)}) {
      for (int row = top; row <= top + 2; ++row) {
        for (int column : {left, left + 14}) {
          const char32_t wanted = page == &last ? expected_cell(last.at(row, column), options).glyph : U' ';
          EXPECT_EQ(term.cell(row, column).glyph, wanted) << row << "," << column;
        }
      }
    }
    EXPECT_EQ(term.cell(19, 54).glyph, U'A');
  }
}

TEST(RendererMoves, AColumnMoveAloneWhereItIsShorter) {
  for (bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "with HPA" : "without HPA");
    TerminalCapabilities caps = capabilities_full();
    caps.horizontal_position = listed;
    const RenderOptions options = render_options(true, caps);
    Renderer renderer(options);
    Terminal term(kRows, kColumns, true);
    Page page(Cell{32, 0x0F});
    render_checked(renderer, term, page, options);
    // A write into the last column leaves the column unknown; the next cell
    // is one row down: LF and HPA, or else CUP (CR LF CUF is no shorter).
    page.at(5, 80) = Cell{'a', 0x0F};
    page.at(6, 40) = Cell{'b', 0x0F};
    const std::string out = render_checked(renderer, term, page, options);
    EXPECT_EQ(out, listed ? "\x1b[5;80H\x1b[97ma\n\x1b[40Gb\x1b[H" : "\x1b[5;80H\x1b[97ma\x1b[6;40Hb\x1b[H");
  }
}

TEST(RendererBlocks, ASolidBlockIsABlankInItsColourWhereThatColourIsExact) {
  struct Case {
    int colours;
    bool truecolor;
    uint8_t attr;
    bool as_background;
  };
  const Case cases[] = {{8, false, 0x04, true},   {8, false, 0x0C, false}, {16, false, 0x0C, true},
                        {256, false, 0x0E, true}, {8, true, 0x0C, true},   {256, false, 0x84, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, attr " + std::to_string(c.attr));
    TerminalCapabilities caps = capabilities_full();
    caps.colours = c.colours;
    caps.truecolor = c.truecolor;
    for (bool utf8 : {true, false}) {
      const RenderOptions options = render_options(utf8, caps);
      Renderer renderer(options);
      Terminal term(kRows, kColumns, utf8);
      Page page(Cell{32, 0x0F});
      page.at(3, 3) = Cell{219, c.attr};
      render_checked(renderer, term, page, options);
      const Shown shown = term.cell(3, 3);
      if (c.as_background) {
        EXPECT_EQ(shown.glyph, U' ');
        EXPECT_EQ(shown.background, expected_colour(c.attr & 15, options));
      } else {
        EXPECT_EQ(shown.glyph, utf8 ? U'\u2588' : U'#');
        EXPECT_EQ(shown.foreground, expected_colour(c.attr & 15, options));
      }
    }
  }
}

TEST(RendererGeometry, AResizeOrResumeRepaintCostsAboutAFirstFrame) {
  const RenderOptions options = render_options(true, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, true);
  const Page page = saver_page(9, 30, 0x5E);
  const size_t first = render_checked(renderer, term, page, options).size();
  renderer.resize(43, 132);
  term.resize(43, 132);
  const std::string resized = render_checked(renderer, term, page, options);
  EXPECT_LE(resized.size(), first + 16) << "first frame " << first;
  // A resize changes neither the colours nor the character set nor the
  // cursor's visibility: none of them is set again.
  for (const char* reset : {"\x1b[m", "\x0f", "\x1b(B", "\x1b[r", "\x1b[?25l"}) {
    EXPECT_EQ(resized.find(reset), std::string::npos) << testing::PrintToString(reset) << " in "
                                                      << testing::PrintToString(resized);
  }
  renderer.invalidate();
  term.feed("\x1b[41;1mjunk\x0e\x1b[2J\x1b[?25h");  // whatever the terminal shows after a stop
  const std::string resumed = render_checked(renderer, term, page, options);
  EXPECT_LE(resumed.size(), first + 16) << "first frame " << first;
  EXPECT_NE(resumed.find("\x1b[m\x0f"), std::string::npos) << "after a stop everything is set again";
  EXPECT_NE(resumed.find("\x1b[?25l"), std::string::npos);
}

// --- scrolling ------------------------------------------------------------------

// True when the bytes set a scroll region other than the whole screen.
bool sets_scroll_region(const std::string& out) {
  return std::regex_search(out, std::regex("\x1b\\[[0-9]+;[0-9]+r"));
}

TEST(RendererScroll, ScrollsOfTheTextWindowUseTheScrollRegionInAnyGeometry) {
  struct Case {
    int rows, columns, scrolls;
    const char* region;  // the DECSTBM expected, or "" for a plain repaint
  };
  const Case cases[] = {
      {25, 80, 1, "\x1b[1;24r"},  {25, 80, 3, "\x1b[1;24r"},  {25, 80, 30, ""},
      {41, 120, 1, "\x1b[9;32r"}, {20, 60, 1, "\x1b[1;20r"},  {30, 70, 2, "\x1b[3;26r"},
      {24, 80, 1, "\x1b[1;24r"},  {1, 1, 1, ""},
  };
  const RenderOptions options = render_options(true, capabilities_full());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + ", " + std::to_string(c.scrolls) + " scrolls");
    Renderer renderer(options);
    renderer.resize(c.rows, c.columns);
    Terminal term(c.rows, c.columns, true);
    Page page = text_page();
    page.border = 3;
    std::string out;
    renderer.render(page.frame(), out);
    term.feed(out);
    for (int i = 0; i < c.scrolls; ++i) {
      page.scroll_up(1, 24, 0x07);
      page.write(24, 1, "fresh line " + std::to_string(i), 0x0E);
      renderer.note_scroll(1, 24);
    }
    out.clear();
    renderer.render(page.frame(), out);
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, page, options));
    if (*c.region != '\0') {
      EXPECT_NE(out.find(c.region), std::string::npos) << testing::PrintToString(out);
      // The rows moved in are written whole (what a terminal fills them with
      // varies); every other row comes along with the scroll.
      EXPECT_LT(out.size(), 40u + static_cast<size_t>(c.scrolls * (c.columns + 30))) << "repainted instead of scrolling";
    } else {
      EXPECT_FALSE(sets_scroll_region(out)) << testing::PrintToString(out);
    }
  }
}

TEST(RendererScroll, AHintThatTheFrameDoesNotBearOutIsIgnored) {
  const RenderOptions options = render_options(true, capabilities_full());
  for (bool mixed : {false, true}) {
    Renderer renderer(options);
    Terminal term(kRows, kColumns, true);
    Page page = text_page();
    std::string out;
    renderer.render(page.frame(), out);
    term.feed(out);
    renderer.note_scroll(1, 24);
    if (mixed) renderer.note_scroll(3, 10);
    page.write(7, 3, "changed", 0x1F);
    out.clear();
    renderer.render(page.frame(), out);
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, page, options));
    EXPECT_FALSE(sets_scroll_region(out)) << testing::PrintToString(out);
  }
}

// --- geometry -------------------------------------------------------------------

TEST(RendererGeometry, TheAreaIsCentredInTheBorderColourOrSeenThroughTheViewOnEverySize) {
  const RenderOptions options = render_options(true, capabilities_truecolor());
  const std::pair<int, int> sizes[] = {{41, 121}, {24, 80}, {25, 81}, {10, 30}, {1, 1}, {60, 10}, {2, 200}};
  for (const auto& [rows, columns] : sizes) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    Renderer renderer(options);
    renderer.resize(rows, columns);
    Terminal term(rows, columns, true);
    Page page = every_code_page();
    page.border = 12;
    page.cursor_row = 25;
    page.cursor_column = 80;
    std::string out;
    renderer.render(page.frame(), out);
    EXPECT_EQ(stream_fault(out, options), "");
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, page, options, renderer.place()));
  }
}

TEST(RendererGeometry, EachResizeRepaintsForTheNewSize) {
  const RenderOptions options = render_options(false, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, false);
  Page page = every_code_page();
  const std::pair<int, int> sizes[] = {{40, 120}, {10, 30}, {1, 1}, {30, 100}, {25, 80}};
  for (const auto& [rows, columns] : sizes) {
    renderer.resize(rows, columns);
    term.resize(rows, columns);
    page.border = static_cast<uint8_t>((page.border + 9) % 16);
    std::string out;
    renderer.render(page.frame(), out);
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, page, options, renderer.place())) << rows << "x" << columns;
  }
}

// A smaller terminal follows what the frames change: the saver's box, wherever
// it lands, is seen whole; the visible cursor stays in view; the view moves
// no more than it must (a box already in view does not move it).
TEST(RendererView, EveryBoxThatFitsIsSeenWholeAndTheVisibleCursorStaysInView) {
  const RenderOptions options = render_options(true, capabilities_full());
  struct Box {
    int top, left, width;
  };
  const Box boxes[] = {{1, 1, 13}, {23, 60, 21}, {12, 30, 40}, {22, 1, 76}, {2, 70, 11}, {20, 66, 15}};
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{20, 71}, std::pair{15, 58}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    Renderer renderer(options);
    renderer.resize(rows, columns);
    Terminal term(rows, columns, true);
    for (const Box& box : boxes) {
      SCOPED_TRACE("box at " + std::to_string(box.top) + "," + std::to_string(box.left));
      Page page(Cell{32, 0x00});
      page.draw_box(box.top, box.left, box.width, 0x4E, " AWAY ");
      std::string out;
      renderer.render(page.frame(), out);
      term.feed(out);
      const TextAreaPlace place = renderer.place();
      ASSERT_TRUE(ShowsPage(term, page, options, place));
      if (box.width > columns) continue;
      EXPECT_GE(box.top + place.row_offset, 1);
      EXPECT_LE(box.top + 2 + place.row_offset, rows);
      EXPECT_GE(box.left + place.column_offset, 1);
      EXPECT_LE(box.left + box.width - 1 + place.column_offset, columns);
    }
    // The prompt: a line typed on row 25 with the cursor after it, under a
    // panel drawn at the top in the same frame.
    Page prompt(Cell{32, 0x07});
    prompt.draw_box(2, 20, 40, 0x4E, " Memoban ");
    prompt.write(24, 1, "Enter your message below", 0x0F);
    prompt.write(25, 1, ": gone for lunch", 0x07);
    prompt.cursor = CursorShape::Underline;
    prompt.cursor_row = 25;
    prompt.cursor_column = 17;
    std::string out;
    renderer.render(prompt.frame(), out);
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, prompt, options, renderer.place()));
    EXPECT_EQ(term.cursor().first, rows);
    // A keystroke in view does not move the view.
    const TextAreaPlace before = renderer.place();
    prompt.write(25, 17, "!", 0x07);
    prompt.cursor_column = 18;
    out.clear();
    renderer.render(prompt.frame(), out);
    EXPECT_EQ(renderer.place().row_offset, before.row_offset);
    EXPECT_EQ(renderer.place().column_offset, before.column_offset);
  }
}

// A terminal that cannot hide the cursor shows it where the model has it;
// the view of a smaller one follows what changed, and a cursor outside it
// stands at the nearest edge, never at a row or column before the first.
TEST(RendererView, ACursorThatCannotBeHiddenOutsideTheViewStandsAtItsEdge) {
  TerminalCapabilities caps = capabilities_full();
  caps.cursor_visibility = false;
  const RenderOptions options = render_options(true, caps);
  Renderer renderer(options);
  renderer.resize(12, 40);
  Terminal term(12, 40, true);
  Page page;
  page.write(24, 50, "far from the cursor", 0x1F);  // the view goes down to it
  page.cursor_row = 1;
  page.cursor_column = 1;
  std::string out;
  renderer.render(page.frame(), out);
  EXPECT_EQ(out.find("[-"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(stream_fault(out, options), "");
  term.feed(out);
  EXPECT_EQ(term.cursor(), std::make_pair(1, 1));
}

TEST(RendererGeometry, BrightBorderColoursAreShown) {
  for (const auto& [name, options] : kOptionSets) {
    SCOPED_TRACE(name);
    Renderer renderer(options);
    renderer.resize(30, 90);
    Terminal term(30, 90, options.utf8);
    Page page;
    page.border = 14;
    std::string out;
    renderer.render(page.frame(), out);
    term.feed(out);
    EXPECT_EQ(term.cell(1, 1).background, expected_colour(14, options, true));
    EXPECT_EQ(term.cell(30, 90).background, expected_colour(14, options, true));
  }
}

// --- the fallback without UTF-8 --------------------------------------------------

TEST(RendererAscii, FramesAndBlocksComeFromTheLineDrawingSetAndEverythingElseIsAscii) {
  const RenderOptions options = render_options(false, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, false);
  Page page;
  page.draw_box(2, 2, 12, 0x1F, "text_~{}");
  page.at(10, 1) = Cell{176, 0x07};  // light shade
  page.at(10, 2) = Cell{219, 0x0C};  // full block in light red
  page.at(10, 3) = Cell{130, 0x07};  // e acute
  page.at(10, 4) = Cell{27, 0x07};   // the glyph of ESC
  page.at(10, 5) = Cell{'q', 0x07};  // plain q right after line drawing
  std::string out;
  renderer.render(page.frame(), out);
  EXPECT_EQ(stream_fault(out, options), "");
  EXPECT_EQ(shift_out_fault(out), "");
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
  EXPECT_EQ(term.cell(2, 2).glyph, U'\u250C');
  EXPECT_EQ(term.cell(3, 2).glyph, U'\u2502');
  EXPECT_EQ(term.cell(3, 7).glyph, U'_');
  EXPECT_EQ(term.cell(10, 1).glyph, U'\u2592');
  EXPECT_EQ(term.cell(10, 2).background, expected_colour(12, options));
  EXPECT_EQ(term.cell(10, 3).glyph, U'e');
  EXPECT_EQ(term.cell(10, 5).glyph, U'q');
  term.feed("\x1b[Hx");  // the ASCII set is selected again after the frame
  EXPECT_EQ(term.cell(1, 1).glyph, U'x');
}

// Checked against fixed glyphs rather than the product's own table: single
// and double frame pieces alike show as the single-line piece of their shape.
TEST(RendererAscii, TheTwelveFramePiecesShowTheirOwnShapes) {
  struct Case {
    uint8_t code;
    char32_t shown;
  };
  const Case cases[] = {{218, U'┌'}, {191, U'┐'}, {192, U'└'}, {217, U'┘'}, {196, U'─'}, {179, U'│'},
                        {201, U'┌'}, {187, U'┐'}, {200, U'└'}, {188, U'┘'}, {205, U'─'}, {186, U'│'}};
  const RenderOptions options = render_options(false, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, false);
  Page page;
  for (int i = 0; i < 12; ++i) page.at(5, 2 * i + 1) = Cell{cases[i].code, 0x07};
  std::string out;
  renderer.render(page.frame(), out);
  term.feed(out);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(term.cell(5, 2 * i + 1).glyph, cases[i].shown) << "code " << int{cases[i].code};
  }
}

TEST(RendererAscii, EveryCodeHasAPrintableFallback) {
  for (int code = 0; code < 256; ++code) {
    const char ascii = platform::cp437_to_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(ascii, static_cast<char>(code));
    }
    if (auto drawing = platform::cp437_to_line_drawing(static_cast<uint8_t>(code))) {
      EXPECT_NE(line_drawing_glyph(*drawing), 0u) << code;
    }
  }
}

// --- cursor and beep --------------------------------------------------------------

TEST(RendererCursor, ShapeAndVisibilityAreSentOnlyWhenTheyChange) {
  struct Step {
    CursorShape shape;
    bool visible;
    int terminal_shape;
  };
  const Step steps[] = {
      {CursorShape::Hidden, false, 0},
      {CursorShape::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {CursorShape::Block, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {CursorShape::LowerHalf, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {CursorShape::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {CursorShape::Hidden, false, 0},
  };
  Renderer renderer(render_options(true, capabilities_full()));
  Terminal term(kRows, kColumns, true);
  Page page;
  for (const Step& step : steps) {
    page.cursor = step.shape;
    page.cursor_row = 24;
    page.cursor_column = 1;
    std::string out;
    renderer.render(page.frame(), out);
    term.feed(out);
    EXPECT_EQ(term.cursor_visible, step.visible);
    if (step.visible) {
      EXPECT_EQ(term.cursor_shape, step.terminal_shape);
      EXPECT_TRUE(term.cursor_blink) << "the PC's cursor blinks, underline and block alike";
    }
    out.clear();
    renderer.render(page.frame(), out);
    EXPECT_EQ(out, "");
  }
  // A hidden cursor is never placed; a move of the shown cursor alone is a
  // short move (a pending wrap shows in column 80).
  page.cursor_row = 3;
  page.cursor_column = 50;
  std::string out;
  renderer.render(page.frame(), out);
  EXPECT_EQ(out, "");
  page.cursor = CursorShape::Underline;
  page.cursor_row = 24;
  page.cursor_column = 1;
  renderer.render(page.frame(), out);
  out.clear();
  page.cursor_column = 80;
  renderer.render(page.frame(), out);
  EXPECT_EQ(out, "\x1b[79C");
}

TEST(RendererCursor, ABeepIsOneBelInTheNextFrameOnly) {
  Renderer renderer(render_options(true, capabilities_full()));
  Terminal term(kRows, kColumns, true);
  Page page;
  std::string out;
  renderer.render(page.frame(), out);
  renderer.beep();
  renderer.beep();
  out.clear();
  renderer.render(page.frame(), out);
  EXPECT_EQ(out, "\a");
  EXPECT_EQ(stream_fault(out, render_options(true, capabilities_full()), 1), "");
  term.feed(out);
  EXPECT_EQ(term.bells, 1);
  out.clear();
  renderer.render(page.frame(), out);
  EXPECT_EQ(out, "");
}

TEST(StreamChecker, RejectsEveryControlThatIsNotTheRenderersOwnOrThatTheTerminalLacks) {
  // The guard itself: it must catch the faults it is there for.
  const RenderOptions full = render_options(true, capabilities_full());
  const RenderOptions none = render_options(true, capabilities_none());
  const RenderOptions ascii = render_options(false, capabilities_full());
  for (const char* fault : {"a\x1b]0;title\a", "a\x1b", "\x1b[2;5x", "\x0c", "\x7f", "\xc2\x9b", "\x9b", "\a",
                            "\x0e", "\x1b)0"}) {
    EXPECT_NE(stream_fault(fault, full), "") << testing::PrintToString(fault);
  }
  EXPECT_NE(stream_fault("\xc3\xa9", ascii), "");
  // Erasing, repeating and absolute row or column moves only where listed.
  for (const char* lacking : {"\x1b[K", "\x1b[J", "\x1b[5X", "\x1b[4b", "\x1b[7G", "\x1b[3d"}) {
    EXPECT_EQ(stream_fault(lacking, full), "") << testing::PrintToString(lacking);
    EXPECT_NE(stream_fault(lacking, none), "") << testing::PrintToString(lacking);
  }
  EXPECT_EQ(stream_fault("\x1b[1;24r\x1b[24H\x1b" "D\x1b[r\x1b(B\x1b[38;2;1;2;3mA\xe2\x94\x80\r\n\b", full), "");
  EXPECT_EQ(stream_fault("\x1b)0\x0eqx\x0f", ascii), "");
  // While the line-drawing set is shifted in, its glyphs alone.
  EXPECT_EQ(shift_out_fault("A\x0eqqx\x1b[5;3H\x1b[44mj\x0f" "A B"), "");
  EXPECT_NE(shift_out_fault("\x0eq \x0f"), "");
  EXPECT_NE(shift_out_fault("\x0eqA"), "");
}

// --- the final frame on the normal screen ---------------------------------------------

TEST(RendererFinal, TheFinalPageStaysWhereTheFramesShowedItInTheDefaultColoursWithTheCursorShown) {
  // On a dark background (black here) the page is drawn as it is.
  const RenderOptions options = render_options(true, capabilities_full(), 0x000000);
  struct Case {
    int rows, columns;
  };
  for (const Case c : {Case{40, 120}, Case{20, 60}, Case{25, 80}, Case{28, 110}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    Renderer renderer(options);
    renderer.resize(c.rows, c.columns);
    Terminal term(c.rows, c.columns, true);
    Page page = text_page();
    page.write(2, 40, "white on blue", 0x1F);
    page.border = 4;
    page.cursor = CursorShape::Hidden;
    page.cursor_row = 19;
    page.cursor_column = 1;
    std::string out;
    renderer.render(page.frame(), out);  // the page as the user saw it wait for a key
    const TextAreaPlace seen_at = renderer.place();
    term.feed("\x1b[0m\x1b[H\x1b[2J\x1b[44mthe user's shell prompt$ \x1b[30;100Hmore");
    out.clear();
    renderer.render_final(page.frame(), out);
    EXPECT_EQ(stream_fault(out, options), "");
    term.feed(out);
    const TextAreaPlace place = renderer.place();
    if (c.rows >= kRows) {
      EXPECT_EQ(place.row_offset, seen_at.row_offset);
    }
    if (c.columns >= kColumns) {
      EXPECT_EQ(place.column_offset, seen_at.column_offset);
    }
    for (int row = 1; row <= c.rows; ++row) {
      for (int column = 1; column <= c.columns; ++column) {
        const Shown seen = term.cell(row, column);
        const int model_row = row - place.row_offset, model_column = column - place.column_offset;
        if (model_row >= 1 && model_row <= kRows && model_column >= 1 && model_column <= kColumns) {
          // Among the shell's lines, light grey on black are the terminal's own colours.
          Shown want = expected_cell(page.at(model_row, model_column), options);
          if (want.glyph != U' ' && want.foreground == expected_colour(7, options)) {
            ASSERT_TRUE(seen.foreground.is_default) << row << "," << column;
            want.foreground = seen.foreground;
          }
          if (want.background == expected_colour(0, options)) {
            ASSERT_TRUE(seen.background.is_default) << row << "," << column;
            want.background = seen.background;
          }
          ASSERT_TRUE(looks_same(want, seen)) << row << "," << column;
        } else {
          ASSERT_EQ(seen.glyph, U' ') << row << "," << column;
          ASSERT_TRUE(seen.background.is_default) << row << "," << column;
        }
      }
    }
    // At the start of a page line: at the start of the terminal's line, where a shell prompt begins.
    EXPECT_EQ(term.cursor(), std::make_pair(19 + place.row_offset, 1));
    EXPECT_TRUE(term.cursor_visible);
    // What the shell writes next comes out in the terminal's own colours.
    const auto [row, column] = term.cursor();
    term.feed("$");
    EXPECT_TRUE(term.cell(row, column).foreground.is_default && term.cell(row, column).background.is_default);
    EXPECT_FALSE(term.cell(row, column).blink);
  }
}

TEST(RendererFinal, OnASmallerTerminalTheFinalPageShowsItsLeftPartAndTheRowsUpToTheCursor) {
  const RenderOptions options = render_options(true, capabilities_full());
  struct Case {
    int rows, columns;
    int cursor_row;
    int first_page_row;  // the page row the terminal's top row shows
  };
  for (const Case& c : {Case{20, 80, 24, 5}, Case{20, 80, 21, 2}, Case{20, 80, 20, 1}, Case{15, 58, 19, 5}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + ", cursor on page row " +
                 std::to_string(c.cursor_row));
    Renderer renderer(options);
    renderer.resize(c.rows, c.columns);
    Terminal term(c.rows, c.columns, true);
    Page page;
    for (int row = 1; row <= kRows; ++row) page.write(row, 1, "page row " + std::to_string(row) + " ...", 0x07);
    page.write(1, 70, "right end", 0x07);
    page.cursor_row = c.cursor_row;
    page.cursor_column = 5;
    std::string out;
    renderer.render_final(page.frame(), out);
    EXPECT_EQ(stream_fault(out, options), "");
    term.feed(out);
    EXPECT_EQ(term.cursor(), std::make_pair(c.cursor_row - c.first_page_row + 1, 5));
    EXPECT_EQ(term.cell(1, 1).glyph, U'p');  // the left part
    const std::string label = std::to_string(c.first_page_row);
    EXPECT_EQ(term.cell(1, 10).glyph, static_cast<char32_t>(label[0])) << testing::PrintToString(out);
  }
}

// The colour a cell shows as RGB: the palette for the 16 indexed ones (the
// terminal's own may differ; these are the colours the choice is made for),
// and for the 256-colour cube (`cube`) xterm's six levels, which libvterm
// converts with levels of its own (0x33 apart).
uint32_t shown_rgb(const Colour& colour, bool cube = false) {
  constexpr uint32_t kCubeLevels[] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  if (!colour.indexed && cube) {
    uint32_t rgb = 0;
    for (int shift = 16; shift >= 0; shift -= 8) rgb = rgb << 8 | kCubeLevels[(colour.value >> shift & 0xFF) / 0x33];
    return rgb;
  }
  if (!colour.indexed) return static_cast<uint32_t>(colour.value);
  for (int pc = 0; pc < 16; ++pc) {
    if (kAnsiIndex[pc] == colour.value) return static_cast<uint32_t>(kPalette[pc]);
  }
  return 0;
}

// A page of the help screen's four colours on black, every colour once on
// black and a glyph on a coloured background; the cursor below it.
Page help_like_page() {
  Page page(Cell{32, 0x0F});
  page.write(2, 1, "MEMOBAN.EXE         Memoban Away Message Notifier", 0x0E);
  page.write(4, 4, "USAGE:", 0x0D);
  page.write(4, 13, "MEMOBAN { message_text | ? | /? | /m }", 0x0F);
  page.write(10, 4, "If you enter MEMOBAN without any command line parameters", 0x0B);
  for (int colour = 1; colour < 16; ++colour) page.at(16, colour) = Cell{'A', static_cast<uint8_t>(colour)};
  page.write(17, 1, "on red", 0x4F);
  page.cursor_row = 19;
  page.cursor_column = 1;
  return page;
}

// On a light background every glyph left on the user's background reads
// there (3:1 at least) and the help screen's four colours stay apart; a
// glyph on a background of its own keeps its colours; light grey is the
// terminal's own foreground.
TEST(RendererFinal, OnALightBackgroundEveryGlyphReadsAndTheFourHelpColoursStayApart) {
  struct Depth {
    const char* name;
    TerminalCapabilities caps;
  };
  TerminalCapabilities sixteen = capabilities_full();
  sixteen.colours = 16;
  const Depth depths[] = {{"16 colours", sixteen}, {"256 colours", capabilities_full()},
                          {"24-bit", capabilities_truecolor()}};
  for (const uint32_t background : {0xFFFFFFu, 0xFDF6E3u, 0xE5E5E5u, 0xC0C0C0u}) {
    for (const Depth& depth : depths) {
      SCOPED_TRACE(std::string(depth.name) + " on " + std::to_string(background));
      const RenderOptions options = render_options(true, depth.caps, background);
      const bool cube = depth.caps.colours >= 256 && !depth.caps.truecolor;
      Renderer renderer(options);
      Terminal term(kRows, kColumns, true);
      const Page page = help_like_page();
      std::string out;
      renderer.render_final(page.frame(), out);
      term.feed(out);
      for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
          const Shown seen = term.cell(row, column);
          if (seen.glyph == U' ' || !seen.background.is_default) continue;
          if ((page.at(row, column).attr & 15) == 7) {
            EXPECT_TRUE(seen.foreground.is_default);
          }
          if (seen.foreground.is_default) continue;
          EXPECT_GE(platform::colours_contrast(shown_rgb(seen.foreground, cube), background), 3.0)
              << row << "," << column;
        }
      }
      const uint32_t help[] = {shown_rgb(term.cell(2, 1).foreground, cube), shown_rgb(term.cell(4, 4).foreground, cube),
                               shown_rgb(term.cell(4, 13).foreground, cube), shown_rgb(term.cell(10, 4).foreground, cube)};
      for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(help[a], help[b]) << a << " and " << b;
      }
      EXPECT_EQ(term.cell(17, 1).foreground, expected_colour(15, options));
      EXPECT_EQ(term.cell(17, 1).background, expected_colour(4, options));
    }
  }
}

// Where the user's background is not known the page keeps its own black
// under its text, from its first row with text to its last, in its own
// colours; the rows around it stay the terminal's own.
TEST(RendererFinal, OnABackgroundNotKnownThePageKeepsItsOwnBlackUnderItsText) {
  const RenderOptions options = render_options(true, capabilities_full(), std::nullopt);
  Renderer renderer(options);
  Terminal term(kRows, kColumns, true);
  Page page = help_like_page();
  page.write(3, 1, "light grey", 0x07);
  std::string out;
  renderer.render_final(page.frame(), out);
  term.feed(out);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Shown seen = term.cell(row, column);
      if (row < 2 || row > 17) {
        ASSERT_TRUE(seen.background.is_default) << row << "," << column;
        continue;
      }
      if (row == 17 && column <= 6) continue;  // on red
      ASSERT_EQ(seen.background, expected_colour(0, options)) << row << "," << column;
      if (seen.glyph != U' ') {
        ASSERT_EQ(seen.foreground, expected_colour(page.at(row, column).attr & 15, options)) << row << "," << column;
      }
    }
  }
  EXPECT_EQ(term.cursor(), std::make_pair(19, 1));
}

// Without an alternate screen the hand-back is the leave sequence, then the
// user's page written back; what the leave reset is not set again.
TEST(RendererFinal, AWriteBackAfterTheLeaveSequenceSetsNothingItReset) {
  TerminalCapabilities caps = capabilities_eight_colours();
  caps.alternate_screen = false;
  const RenderOptions options = render_options(true, caps);
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "told the modes were left" : "not told");
    Renderer renderer(options);
    Terminal term(kRows, kColumns, true);
    render_checked(renderer, term, saver_page(5, 10, 0x1E), options);
    const std::string leave = platform::terminal_modes(caps).leave;
    if (told) renderer.note_modes_left();
    std::string out;
    renderer.render_write_back(Page().frame(), 3, 1, out);
    term.feed(leave + out);
    for (const char* again : {"\x1b[m", "\x1b[0m", "\x0f", "\x1b(B", "\x1b[r", "\x1b[?25h"}) {
      EXPECT_EQ(out.find(again) == std::string::npos, told) << testing::PrintToString(again) << " in "
                                                            << testing::PrintToString(out);
    }
    EXPECT_EQ(term.cursor(), std::make_pair(3, 1));
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_TRUE(term.cell(5, 10).glyph == U' ' && term.cell(5, 10).background.is_default) << "the box is gone";
  }
}

TEST(RendererFinal, TheClearedHandBackLeavesTheTerminalsOwnBlankScreen) {
  for (const bool utf8 : {true, false}) {
    const RenderOptions options = render_options(utf8, capabilities_full());
    Renderer renderer(options);
    Terminal term(kRows, kColumns, utf8);
    Page saver;
    saver.fill(Cell{219, 0x14});
    std::string out;
    renderer.render(saver.frame(), out);
    term.feed(out);
    out.clear();
    renderer.render_cleared(out);
    EXPECT_EQ(stream_fault(out, options), "");
    term.feed(out);
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        ASSERT_EQ(term.cell(row, column).glyph, U' ') << row << "," << column;
        ASSERT_TRUE(term.cell(row, column).background.is_default) << row << "," << column;
      }
    }
    EXPECT_EQ(term.cursor(), std::make_pair(1, 1));
    // What the renderer knew is gone: the next frame paints the whole page again.
    out.clear();
    renderer.render(saver.frame(), out);
    term.feed(out);
    EXPECT_TRUE(ShowsPage(term, saver, options));
  }
}

// A terminal's worth of the user's own cells: a letter per row, in a colour per column.
std::vector<Cell> user_surroundings(int rows, int columns) {
  std::vector<Cell> cells;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      cells.push_back(Cell{static_cast<uint8_t>('a' + row % 26), static_cast<uint8_t>(0x10 + column % 15 + 1)});
    }
  }
  return cells;
}

TEST(RendererSurroundings, TheUsersCellsAroundTheTextAreaUntilAFrameLetsThemGo) {
  const RenderOptions options = render_options(true, capabilities_full());
  constexpr int rows = 31, columns = 90;
  Renderer renderer(options);
  renderer.resize(rows, columns);
  const std::vector<Cell> user = user_surroundings(rows, columns);
  renderer.set_surroundings(rows, columns, user);
  Terminal term(rows, columns, true);
  Page page = text_page();
  DisplayFrame frame = page.frame();
  frame.surroundings = true;
  std::string out;
  renderer.render(frame, out);
  term.feed(out);
  const auto [row_offset, column_offset] = area_offset(rows, columns);
  for (const auto& [row, column] : {std::pair{1, 1}, std::pair{3, 90}, std::pair{31, 45}, std::pair{10, 5}}) {
    ASSERT_TRUE(looks_same(expected_cell(user[(row - 1) * columns + column - 1], options), term.cell(row, column)))
        << row << "," << column << ": " << describe(term.cell(row, column));
  }
  EXPECT_TRUE(looks_same(expected_cell(page.at(1, 1), options), term.cell(1 + row_offset, 1 + column_offset)));
  // Once the frame lets them go (the screen was cleared), the border shows.
  page.border = 2;
  out.clear();
  renderer.render(page.frame(), out);
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
  // A terminal of another size than the one read back shows the border.
  renderer.resize(rows + 1, columns);
  Terminal taller(rows + 1, columns, true);
  out.clear();
  renderer.render(frame, out);
  taller.feed(out);
  EXPECT_FALSE(looks_same(expected_cell(user[0], options), taller.cell(1, 1)));
}

TEST(RendererSurroundings, TheWriteBackPutsTheStartScreenWhereItWasWithTheUsersCursor) {
  const RenderOptions options = render_options(true, capabilities_full());
  struct Case {
    int rows, columns;
    bool known;  // the surroundings were read back
  };
  for (const Case c : {Case{31, 90, true}, Case{31, 90, false}, Case{24, 80, true}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + (c.known ? " known" : " unknown"));
    Renderer renderer(options);
    renderer.resize(c.rows, c.columns);
    const std::vector<Cell> user = user_surroundings(c.rows, c.columns);
    if (c.known) renderer.set_surroundings(c.rows, c.columns, user);
    Terminal term(c.rows, c.columns, true);
    Page saver;
    saver.fill(Cell{219, 0x04});
    std::string out;
    renderer.render(saver.frame(), out);  // the saver's last frame, to be covered
    Page page = text_page();
    page.write(2, 40, "white on blue", 0x1F);
    renderer.render_write_back(page.frame(), 7, 3, out);
    EXPECT_EQ(stream_fault(out, options), "");
    term.feed(out);
    const auto [row_offset, column_offset] = area_offset(c.rows, c.columns);
    for (int row = 1; row <= c.rows; ++row) {
      for (int column = 1; column <= c.columns; ++column) {
        const int mr = row - row_offset, mc = column - column_offset;
        const bool inside = mr >= 1 && mr <= kRows && mc >= 1 && mc <= kColumns;
        const Shown seen = term.cell(row, column);
        if (!inside && !c.known) {
          ASSERT_EQ(seen.glyph, U' ') << row << "," << column;
          ASSERT_TRUE(seen.background.is_default) << row << "," << column;
          continue;
        }
        Shown want = expected_cell(inside ? page.at(mr, mc) : user[(row - 1) * c.columns + column - 1], options);
        if (want.glyph != U' ' && want.foreground == expected_colour(7, options)) want.foreground = seen.foreground;
        if (want.background == expected_colour(0, options)) want.background = seen.background;
        ASSERT_TRUE(looks_same(want, seen)) << row << "," << column << ": " << describe(seen);
      }
    }
    EXPECT_TRUE(term.cell(1 + row_offset, 1 + column_offset).background.is_default);
    EXPECT_EQ(term.cursor(), std::make_pair(7, 3));
    EXPECT_TRUE(term.cursor_visible);
  }
}

TEST(RendererFinal, AFrameAfterTheFinalOneRepaintsEverything) {
  const RenderOptions options = render_options(true, capabilities_full());
  Renderer renderer(options);
  Terminal term(kRows, kColumns, true);
  const Page page = text_page();
  std::string out;
  renderer.render(page.frame(), out);
  renderer.render_final(page.frame(), out);
  term.feed("\x1b[2J");  // the alternate screen came back blank
  out.clear();
  renderer.render(page.frame(), out);
  term.feed(out);
  EXPECT_TRUE(ShowsPage(term, page, options));
}

}  // namespace
