#include "platform/terminal/readback/screen_capture.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "platform/palette.h"

namespace platform {
namespace {

constexpr Cell kBlank{32, 7};

// A code point range, both ends included.
struct Range {
  char32_t first, last;
};

// Characters that take no cell of their own: combining marks, zero-width
// spaces and joiners, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

// Characters that take two cells: East Asian wide and full-width forms, emoji.
constexpr Range kWide[] = {
    {0x1100, 0x115F},  {0x2E80, 0x303E},  {0x3041, 0x33FF},  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},  {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},  {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// True when the code point lies in one of the ranges.
template <size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t code_point) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [code_point](const Range& r) { return code_point >= r.first && code_point <= r.last; });
}

// How many cells a character takes on a terminal: 0, 1 or 2.
int cell_width(char32_t code_point) {
  if (in_ranges(kZeroWidth, code_point)) return 0;
  return in_ranges(kWide, code_point) ? 2 : 1;
}

// The code page 437 code that shows a character read back from a screen; '?'
// for one it lacks and for controls, which a screen never shows as such.
uint8_t capture_code(char32_t code_point) {
  if (code_point_is_control(code_point)) return '?';
  const std::optional<uint8_t> code = cp437_from_unicode(code_point);
  return code ? *code : '?';
}

// A decimal number at the front of `text`, which moves past it.
std::optional<int> number_take(std::string_view& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

// Takes `expected` from the front of `text`; false when it is not there.
bool literal_take(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

// The next line of `text` (without its line feed), which moves past it;
// nullopt when nothing is left.
std::optional<std::string_view> line_take(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

// An empty capture of the given size, or nullopt for a size no terminal has.
std::optional<TerminalCapture> capture_blank(int rows, int columns) {
  if (rows < 1 || columns < 1 || rows > kCaptureMaxSide || columns > kCaptureMaxSide) return std::nullopt;
  TerminalCapture capture;
  capture.rows = rows;
  capture.columns = columns;
  capture.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), kBlank);
  return capture;
}

// Puts the cursor at a 0-based position, a column one past the last (a
// pending wrap) shown in the last one; false when it lies off the screen.
bool capture_place_cursor(TerminalCapture& capture, int row, int column) {
  if (row < 0 || row >= capture.rows || column < 0 || column > capture.columns) return false;
  capture.cursor_row = row + 1;
  capture.cursor_column = std::min(column + 1, capture.columns);
  return true;
}

// Writes cells into one row of a capture from the left, dropping what does
// not fit.
class RowWriter {
 public:
  RowWriter(TerminalCapture& capture, int row) : capture_(capture), row_(row) {}
  // One character read back (nullopt: bytes that were no character) in
  // the cells it takes, as '?' where code page 437 cannot show it.
  void put_character(std::optional<char32_t> code_point, uint8_t attr) {
    const int width = code_point ? cell_width(*code_point) : 1;
    put(code_point && width == 1 ? capture_code(*code_point) : '?', width, attr);
  }

 private:
  // One code in `width` cells (0 to 2) in the given attribute.
  void put(uint8_t code, int width, uint8_t attr) {
    for (int i = 0; i < width && column_ < capture_.columns; ++i, ++column_) {
      capture_.cells[static_cast<size_t>(row_ * capture_.columns + column_)] = Cell{code, attr};
    }
  }

  TerminalCapture& capture_;
  int row_;         // 0-based
  int column_ = 0;  // 0-based, the next cell to write
};

// --- SGR colours, as tmux writes them ------------------------------------

// A colour as a terminal names it.
struct TermColour {
  enum class Kind : uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  uint32_t value = 0;  // Indexed: 0-255; Rgb: 0xRRGGBB
};

// The drawing state that SGR sequences change.
struct Pen {
  TermColour foreground, background;
  bool bold = false, blink = false, reverse = false;
};

// The colour of an entry of the 256-colour palette: the 16 standard colours,
// the 6 x 6 x 6 cube, the 24 greys.
uint32_t indexed_rgb(uint32_t index) {
  if (index < 16) return kPalette[colour_swap_order(static_cast<int>(index))];
  if (index < 232) {
    constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const uint32_t i = index - 16;
    return (kLevels[i / 36] << 16) | (kLevels[(i / 6) % 6] << 8) | kLevels[i % 6];
  }
  const uint32_t grey = 8 + 10 * (index - 232);
  return (grey << 16) | (grey << 8) | grey;
}

// A terminal colour as one of the 16 text colours; `fallback` for the default.
int colour_to_16(const TermColour& colour, int fallback, bool bold) {
  switch (colour.kind) {
    case TermColour::Kind::Default: return bold ? fallback | 8 : fallback;
    case TermColour::Kind::Indexed:
      if (colour.value < 8) return colour_swap_order(static_cast<int>(colour.value)) | (bold ? 8 : 0);
      if (colour.value < 16) return colour_swap_order(static_cast<int>(colour.value));
      return colour_nearest(indexed_rgb(colour.value), 16);
    case TermColour::Kind::Rgb: return colour_nearest(colour.value, 16);
  }
  return fallback;
}

// A terminal colour as one of the 8 background colours (a bright colour as
// its dark twin); `fallback` for the default.
int colour_to_8(const TermColour& colour, int fallback) {
  if (colour.kind == TermColour::Kind::Default) return fallback;
  if (colour.kind == TermColour::Kind::Indexed && colour.value < 16) return colour_to_16(colour, fallback, false) & 7;
  const uint32_t rgb = colour.kind == TermColour::Kind::Rgb ? colour.value : indexed_rgb(colour.value);
  return colour_nearest(rgb, 8);
}

// The attribute byte that shows what the pen draws: the default colours
// are light grey on black, bold brightens the eight dark colours.
uint8_t pen_attribute(const Pen& pen) {
  int foreground = colour_to_16(pen.foreground, 7, pen.bold);
  int background = colour_to_8(pen.background, 0);
  if (pen.reverse) {
    foreground = colour_to_16(pen.background, 0, false);
    background = colour_to_8(pen.foreground, 7);
  }
  return static_cast<uint8_t>((pen.blink ? 0x80 : 0) | (background << 4) | foreground);
}

// The extended colour of SGR 38 or 48 (5;n or 2;r;g;b) from params[i + 1] on;
// moves i past what it used.
TermColour sgr_extended_colour(const std::vector<int>& params, size_t& i) {
  const auto param = [&params](size_t k) { return k < params.size() ? std::clamp(params[k], 0, 255) : 0; };
  TermColour colour;
  if (param(i + 1) == 5) {
    colour = {TermColour::Kind::Indexed, static_cast<uint32_t>(param(i + 2))};
    i += 2;
  } else if (param(i + 1) == 2) {
    const uint32_t rgb = (static_cast<uint32_t>(param(i + 2)) << 16) | (static_cast<uint32_t>(param(i + 3)) << 8) |
                         static_cast<uint32_t>(param(i + 4));
    colour = {TermColour::Kind::Rgb, rgb};
    i += 4;
  } else {
    i = params.size();  // a form this reader does not know: the rest of the sequence is dropped
  }
  return colour;
}

// One SGR parameter (and the ones an extended colour takes) applied to the pen.
void sgr_apply_one(Pen& pen, const std::vector<int>& params, size_t& i) {
  const int p = params[i];
  const auto indexed = [](int index) { return TermColour{TermColour::Kind::Indexed, static_cast<uint32_t>(index)}; };
  if (p == 0) pen = Pen{};
  else if (p == 1) pen.bold = true;
  else if (p == 22) pen.bold = false;
  else if (p == 5 || p == 6) pen.blink = true;
  else if (p == 25) pen.blink = false;
  else if (p == 7) pen.reverse = true;
  else if (p == 27) pen.reverse = false;
  else if (p >= 30 && p <= 37) pen.foreground = indexed(p - 30);
  else if (p == 38) pen.foreground = sgr_extended_colour(params, i);
  else if (p == 39) pen.foreground = TermColour{};
  else if (p >= 40 && p <= 47) pen.background = indexed(p - 40);
  else if (p == 48) pen.background = sgr_extended_colour(params, i);
  else if (p == 49) pen.background = TermColour{};
  else if (p >= 90 && p <= 97) pen.foreground = indexed(p - 90 + 8);
  else if (p >= 100 && p <= 107) pen.background = indexed(p - 100 + 8);
}

// A whole SGR parameter string ("1;38;5;200"; an empty one is 0).
void sgr_apply(Pen& pen, std::string_view text) {
  std::vector<int> params;
  while (true) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    params.push_back(value);
    const size_t separator = text.find_first_of(";:");
    if (separator == std::string_view::npos) break;
    text.remove_prefix(separator + 1);
  }
  for (size_t i = 0; i < params.size(); ++i) sgr_apply_one(pen, params, i);
}

// Past an escape sequence that starts at line[i] (the ESC); applies it to
// the pen when it is an SGR sequence and ignores every other kind.
size_t escape_skip(std::string_view line, size_t i, Pen& pen) {
  if (i + 1 >= line.size()) return line.size();
  const char kind = line[i + 1];
  if (kind == '[') {
    size_t end = i + 2;
    while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20 &&
           static_cast<unsigned char>(line[end]) < 0x40) {
      ++end;
    }
    if (end >= line.size()) return line.size();
    if (line[end] == 'm') sgr_apply(pen, line.substr(i + 2, end - i - 2));
    return end + 1;
  }
  if (kind == ']') {
    // An operating system command runs to BEL or to ESC backslash.
    const size_t end = line.find_first_of("\a\x1b", i + 2);
    if (end == std::string_view::npos) return line.size();
    return line[end] == '\a' ? end + 1 : std::min(end + 2, line.size());
  }
  // ESC and one more byte (a character set choice takes two).
  return std::min(i + (kind == '(' || kind == ')' ? 3 : 2), line.size());
}

// One line of a tmux capture into row `row`, the pen carried over from the
// line before (tmux does not repeat the colours at each line start).
void tmux_line_parse(std::string_view line, TerminalCapture& capture, int row, Pen& pen) {
  RowWriter writer(capture, row);
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      i = escape_skip(line, i, pen);
      continue;
    }
    writer.put_character(utf8_next(line, i), pen_attribute(pen));
  }
}

// Where a pane's cursor is (0-based), its size, and its terminal's name.
struct PaneFacts {
  int cursor_x = 0, cursor_y = 0, width = 0, height = 0;
  std::string_view tty;
};
// Four numbers at the front of `text` with the given texts before, between
// and after them; moves past what it read. nullopt when they are not there.
std::optional<std::array<int, 4>> numbers_take(std::string_view& text, const std::array<std::string_view, 5>& around) {
  std::array<int, 4> numbers{};
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!literal_take(text, around[i])) return std::nullopt;
    const std::optional<int> number = number_take(text);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  if (!literal_take(text, around[4])) return std::nullopt;
  return numbers;
}

// The first line of the tmux reply ("x y width height tty"); nullopt for garbage.
std::optional<PaneFacts> tmux_facts_parse(std::string_view line) {
  const std::optional<std::array<int, 4>> n = numbers_take(line, {"", " ", " ", " ", ""});
  if (!n || (!line.empty() && !literal_take(line, " "))) return std::nullopt;
  return PaneFacts{(*n)[0], (*n)[1], (*n)[2], (*n)[3], line};
}

// One line of a screen hardcopy into row `row`.
void hardcopy_line_parse(std::string_view line, bool utf8, TerminalCapture& capture, int row) {
  RowWriter writer(capture, row);
  for (size_t i = 0; i < line.size();) {
    // Latin-1 bytes are their own code points.
    const std::optional<char32_t> code_point = utf8 ? utf8_next(line, i) : static_cast<unsigned char>(line[i++]);
    writer.put_character(code_point, kBlank.attr);
  }
}

}  // namespace

Cell TerminalCapture::at(int row, int column) const {
  if (row < 1 || row > rows || column < 1 || column > columns) return kBlank;
  return cells[static_cast<size_t>((row - 1) * columns + (column - 1))];
}

std::optional<TerminalCapture> capture_from_tmux(std::string_view output, std::string_view* rest) {
  const std::optional<std::string_view> first = line_take(output);
  const std::optional<PaneFacts> facts = first ? tmux_facts_parse(*first) : std::nullopt;
  if (!facts) return std::nullopt;
  std::optional<TerminalCapture> capture = capture_blank(facts->height, facts->width);
  if (!capture || !capture_place_cursor(*capture, facts->cursor_y, facts->cursor_x)) return std::nullopt;
  capture->device = facts->tty;
  Pen pen;
  for (int row = 0; row < capture->rows; ++row) {
    const std::optional<std::string_view> line = line_take(output);
    if (!line) return std::nullopt;  // cut off: not the pane as it is
    tmux_line_parse(*line, *capture, row, pen);
  }
  if (rest != nullptr) *rest = output;
  return capture;
}

std::optional<TerminalCapture> capture_from_screen(std::string_view hardcopy, int rows, int columns) {
  std::optional<TerminalCapture> capture = capture_blank(rows, columns);
  if (!capture) return std::nullopt;
  const bool utf8 = utf8_valid(hardcopy);
  int last_with_text = 0;  // 1-based; 0: none
  for (int row = 0; row < capture->rows; ++row) {
    const std::optional<std::string_view> line = line_take(hardcopy);
    if (!line) break;  // screen leaves out nothing, but a shorter copy is blank below
    hardcopy_line_parse(*line, utf8, *capture, row);
    if (line->find_first_not_of(' ') != std::string_view::npos) last_with_text = row + 1;
  }
  capture_place_cursor(*capture, std::min(last_with_text, capture->rows - 1), 0);
  return capture;
}

std::optional<TerminalCapture> capture_from_vcsa(std::string_view image) {
  if (image.size() < 4) return std::nullopt;
  const auto byte = [&image](size_t i) { return static_cast<uint8_t>(image[i]); };
  std::optional<TerminalCapture> capture = capture_blank(byte(0), byte(1));
  if (!capture || image.size() < 4 + 2 * capture->cells.size()) return std::nullopt;
  // The console may report its cursor one past the last column.
  if (!capture_place_cursor(*capture, std::min<int>(byte(3), capture->rows - 1),
                                       std::min<int>(byte(2), capture->columns))) return std::nullopt;
  for (size_t i = 0; i < capture->cells.size(); ++i) capture->cells[i] = Cell{byte(4 + 2 * i), byte(5 + 2 * i)};
  return capture;
}

int colour_nearest(uint32_t rgb, int count) {
  const auto channel = [](uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
  int best = 0;
  long best_distance = -1;
  for (int colour = 0; colour < std::clamp(count, 1, 16); ++colour) {
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long d = channel(rgb, shift) - channel(kPalette[colour], shift);
      distance += d * d;
    }
    if (best_distance < 0 || distance < best_distance) {
      best = colour;
      best_distance = distance;
    }
  }
  return best;
}

std::vector<Cell> capture_window(const TerminalCapture& capture, int row_offset, int column_offset) {
  std::vector<Cell> cells(kCellCount);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      cells[static_cast<size_t>((row - 1) * kColumns + (column - 1))] =
          capture.at(row + row_offset, column + column_offset);
    }
  }
  return cells;
}

}  // namespace platform
