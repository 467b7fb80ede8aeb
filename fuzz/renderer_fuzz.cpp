// Feeds the renderer random sequences of pages (any code page 437 code in
// any attribute, scrolls with their hints, cursor moves and shapes, beeps,
// resizes from 1 x 1 up, repaints after a resume, the surroundings kept
// from the start, the final page and the write-back) with or without UTF-8
// and for any set of terminal capabilities, and checks the bytes of each
// frame: every escape sequence is one of the renderer's own forms, the only
// control bytes outside them are its moves, its character-set shifts and a
// beep that was asked for, and the text between is valid UTF-8 of printable
// characters (printable ASCII without UTF-8). No byte of a cell reaches the
// terminal as a control code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/terminal/output/renderer.h"

namespace {

using fuzzing::fuzz_check;
using fuzzing::FuzzInput;
using platform::Cell;

constexpr char kEsc = '\x1b';

// The final bytes of the control sequences the renderer sends (cursor moves,
// erases, repeats, colours, the scroll region, cursor shape and modes).
constexpr std::string_view kSequenceFinals = "ABCDEFGHJKXbdmrqhl@";

// Checks one control sequence after its CSI; returns the bytes it took.
size_t check_csi(std::string_view rest) {
  size_t i = 0;
  const bool private_mode = i < rest.size() && rest[i] == '?';
  if (private_mode) ++i;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= ';') ++i;
  const bool space = i < rest.size() && rest[i] == ' ';  // DECSCUSR's intermediate
  if (space) ++i;
  fuzz_check(i < rest.size());
  const char final_byte = rest[i];
  fuzz_check(kSequenceFinals.find(final_byte) != std::string_view::npos);
  fuzz_check(!private_mode || final_byte == 'h' || final_byte == 'l');
  fuzz_check(!space || final_byte == 'q');
  return i + 1;
}

// Checks an operating system command after its ESC ]: printable ASCII up to
// BEL or ST. Returns the bytes it took.
size_t check_osc(std::string_view rest) {
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\a') return i + 1;
    if (rest[i] == kEsc) {
      fuzz_check(i + 1 < rest.size() && rest[i + 1] == '\\');
      return i + 2;
    }
    fuzz_check(rest[i] >= 0x20 && rest[i] < 0x7F);
  }
  fuzz_check(false);  // unterminated
  return rest.size();
}

// Checks one escape sequence after its ESC; returns the bytes it took.
size_t check_escape(std::string_view rest) {
  fuzz_check(!rest.empty());
  switch (rest[0]) {
    case '[': return 1 + check_csi(rest.substr(1));
    case ']': return 1 + check_osc(rest.substr(1));
    case '(':  // G0 or G1: ASCII or line drawing
    case ')':
      fuzz_check(rest.size() > 1 && (rest[1] == 'B' || rest[1] == '0'));
      return 2;
    case 'D':  // index
    case 'M':  // reverse index
      return 1;
    default:
      fuzz_check(false);
      return 1;
  }
}

// Checks one UTF-8 character of text; returns its length.
size_t check_utf8(std::string_view rest) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(rest[i]); };
  const uint8_t lead = byte(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  fuzz_check(lead >= 0xC2 && lead <= 0xF4 && rest.size() >= length);
  char32_t code_point = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    fuzz_check((byte(i) & 0xC0) == 0x80);
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  fuzz_check(code_point >= smallest[length] && code_point <= 0x10FFFF);
  fuzz_check(code_point < 0xD800 || code_point > 0xDFFF);
  fuzz_check(code_point >= 0xA0);  // no C1 control
  return length;
}

// Checks the bytes of one frame.
void check_output(std::string_view out, bool utf8, bool beep_asked) {
  int beeps = 0;
  for (size_t i = 0; i < out.size();) {
    const uint8_t byte = static_cast<uint8_t>(out[i]);
    if (byte == static_cast<uint8_t>(kEsc)) {
      i += 1 + check_escape(out.substr(i + 1));
    } else if (byte >= 0x20 && byte < 0x7F) {
      ++i;
    } else if (byte >= 0x80) {
      fuzz_check(utf8);
      i += check_utf8(out.substr(i));
    } else {
      // Moves (BS, LF, CR), the shifts to the line-drawing set and back
      // (SO, SI), and a beep only when one was asked for.
      fuzz_check(byte == '\b' || byte == '\n' || byte == '\r' || byte == 0x0E || byte == 0x0F ||
                 (byte == '\a' && beep_asked));
      beeps += byte == '\a';
      ++i;
    }
  }
  fuzz_check(beeps <= 1);
}

// The page, the cursor and the border of the frame under construction.
struct Model {
  std::vector<Cell> cells = std::vector<Cell>(platform::kCellCount);
  platform::DisplayFrame frame;

  Model() { frame.cells = cells; }
  Cell& at(int row, int column) { return cells[(row - 1) * platform::kColumns + (column - 1)]; }
};

// Changes cells: a run of the next bytes written from a random place.
void model_write(Model& model, FuzzInput& in) {
  int row = 1 + in.take_below(platform::kRows), column = 1 + in.take_below(platform::kColumns);
  for (int count = in.take_byte(); count > 0 && !in.empty(); --count) {
    const uint8_t code = in.take_byte();
    model.at(row, column) = Cell{code, in.take_byte()};
    if (++column > platform::kColumns) {
      column = 1;
      row = row % platform::kRows + 1;
    }
  }
}

// Moves rows top..bottom of the model up one row and tells the renderer.
void model_scroll(Model& model, platform::Renderer& renderer, FuzzInput& in) {
  const int top = 1 + in.take_below(platform::kRows);
  const int bottom = top + in.take_below(platform::kRows - top + 1);
  if (top >= bottom) return;
  for (int row = top; row < bottom; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) model.at(row, column) = model.at(row + 1, column);
  }
  for (int column = 1; column <= platform::kColumns; ++column) model.at(bottom, column) = Cell{32, in.take_byte()};
  renderer.note_scroll(top, bottom);
}

// Cursor place and shape, and the border colour.
void model_cursor(Model& model, FuzzInput& in) {
  model.frame.cursor = static_cast<platform::CursorShape>(in.take_below(4));
  model.frame.cursor_row = 1 + in.take_below(platform::kRows);
  model.frame.cursor_column = 1 + in.take_below(platform::kColumns);
  model.frame.border = static_cast<uint8_t>(in.take_below(16));
}

// What the terminal may be sent, from the next two input bytes.
platform::RenderOptions options_from(FuzzInput& in) {
  const uint8_t a = in.take_byte(), b = in.take_byte();
  platform::RenderOptions options;
  options.utf8 = a & 1;
  platform::TerminalCapabilities& caps = options.terminal;
  caps.back_colour_erase = a & 2;
  caps.erase_characters = a & 4;
  caps.erase_line = a & 8;
  caps.erase_display = a & 16;
  caps.repeat_character = a & 32;
  caps.repeat_other = b & 64;
  caps.horizontal_position = a & 64;
  caps.vertical_position = a & 128;
  caps.scroll_region = b & 1;
  caps.cursor_visibility = b & 2;
  caps.line_drawing = b & 4;
  caps.truecolor = b & 8;
  caps.colours = (b & 16) ? 256 : (b & 32) ? 16 : 8;
  return options;
}

// What the terminal showed around the text area at start, any cells.
void surroundings_set(platform::Renderer& renderer, FuzzInput& in) {
  const int rows = 1 + in.take_below(60), columns = 1 + in.take_below(160);
  std::vector<Cell> cells(static_cast<size_t>(rows * columns), Cell{in.take_byte(), in.take_byte()});
  for (Cell& cell : cells) {
    if (in.take_below(4) == 0) cell = Cell{in.take_byte(), in.take_byte()};
  }
  renderer.set_surroundings(rows, columns, std::move(cells));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  const platform::RenderOptions options = options_from(in);
  platform::Renderer renderer(options);
  renderer.resize(1 + in.take_below(60), 1 + in.take_below(160));
  Model model;
  bool beep_asked = false;
  std::string out;
  while (!in.empty()) {
    switch (in.take_below(10)) {
      case 0: model_write(model, in); break;
      case 1: model_scroll(model, renderer, in); break;
      case 2: model_cursor(model, in); break;
      case 3: renderer.resize(1 + in.take_below(60), 1 + in.take_below(160)); break;
      case 4: renderer.invalidate(); break;
      case 5: renderer.beep(), beep_asked = true; break;
      case 6:
        out.clear();
        renderer.render_final(model.frame, out);
        check_output(out, options.utf8, beep_asked);
        beep_asked = false;
        break;
      case 7: surroundings_set(renderer, in); break;
      case 8:
        out.clear();
        renderer.render_write_back(model.frame, 1 + in.take_below(60), 1 + in.take_below(160), out);
        check_output(out, options.utf8, beep_asked);
        beep_asked = false;
        break;
      default:
        out.clear();
        renderer.render(model.frame, out);
        check_output(out, options.utf8, beep_asked);
        beep_asked = false;
        break;
    }
  }
  return 0;
}
