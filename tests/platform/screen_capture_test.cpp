// The parsers of what tmux, GNU screen and the Linux console hand back, on
// samples made here in the formats those programs write.
#include "platform/terminal/readback/screen_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cp437_text.h"

namespace {

using platform::Cell;
using platform::TerminalCapture;
using testing_support::cp437;

// Row `row` (1-based) of a capture as code page 437 codes.
std::string row_codes(const TerminalCapture& c, int row) {
  std::string text;
  // The loop runs over the full width, so padding blanks at the row's end are part of the string
  // and an expected value must spell them out.
  for (int column = 1; column <= c.columns; ++column) text.push_back(static_cast<char>(c.at(row, column).ch));
  return text;
}

// The attributes of row `row`, one byte per cell.
std::vector<uint8_t> row_attrs(const TerminalCapture& c, int row) {
  std::vector<uint8_t> attrs;
  for (int column = 1; column <= c.columns; ++column) attrs.push_back(c.at(row, column).attr);
  return attrs;
}

// A tmux reply: the display-message line, then the capture lines.
std::string tmux_reply(const std::string& facts, const std::vector<std::string>& lines) {
  std::string reply = facts + "\n";
  // Even the last line gets its newline, so a reply has exactly one line break per captured row
  // after the facts line.
  for (const std::string& line : lines) reply += line + "\n";
  return reply;
}

TEST(TmuxCapture, ColoursWideAndCombiningCharactersAndTheCursor) {
  const std::string reply = tmux_reply(
      "3 1 10 3 /dev/pts/7",
      {// red, a default blank, bold blue, a wide character, a plain x
       "\x1b[31mred\x1b[39m \x1b[1m\x1b[34mB\x1b[0m\xe6\x97\xa5x",
       // 256-colour red on 24-bit blue, then reversed; the pen runs on to the next line
       "\x1b[38;5;196mR\x1b[48;2;0;0;170mb\x1b[7mv",
       // e with a combining acute accent, a frame line, cut at 10 cells
       "e\xcc\x81\xe2\x94\x80" "abcdefghijkl"});
  const auto capture = platform::capture_from_tmux(reply);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->rows, 3);
  EXPECT_EQ(capture->columns, 10);
  // The facts line gives x 3 and y 1 counted from zero, column before row; the capture counts both
  // from one.
  EXPECT_EQ(capture->cursor_row, 2);
  EXPECT_EQ(capture->cursor_column, 4);
  EXPECT_EQ(capture->device, "/dev/pts/7");
  // The wide character fills two cells, each a ? since code page 437 lacks it. That makes 8 cells,
  // and the row is padded to 10.
  EXPECT_EQ(row_codes(*capture, 1), "red B??x  ");
  // Attributes use the PC's colour order, not the escape codes' order: 31 (red) becomes 4 and 34
  // (blue) becomes 1, with bold adding 8 to make 9.
  EXPECT_EQ(row_attrs(*capture, 1), (std::vector<uint8_t>{4, 4, 4, 7, 9, 7, 7, 7, 7, 7}));
  EXPECT_EQ(row_codes(*capture, 2), "Rbv       ");
  // 196 is nearest to red; the reversed cell shows blue on red.
  EXPECT_EQ(row_attrs(*capture, 2), (std::vector<uint8_t>{0x04, 0x14, 0x41, 7, 7, 7, 7, 7, 7, 7}));
  // The combining accent takes no cell and leaves the plain e. With the frame line that is 2
  // cells, so 8 letters fit and ijkl is dropped.
  EXPECT_EQ(row_codes(*capture, 3), cp437("e─abcdefgh"));
  // The pen outlives the line, but the padding after row 2's text has the default 7, not the pen's
  // 0x41.
  EXPECT_EQ(capture->at(3, 1).attr, 0x41) << "tmux does not repeat the colours at a line start";
}

TEST(TmuxCapture, AttributesAsTheTextScreenHasThem) {
  struct Case {
    const char* sgr;
    uint8_t attr;
  };
  // Bit 7 is blink, so a background has only three bits: 104 (bright blue) gives background 1, and
  // 1;7 loses its bold when the colours swap. In 38;9;1;34 the unknown colour form drops the rest
  // of the sequence; reading on would give bold blue, 0x09.
  for (const Case c : {Case{"", 0x07}, Case{"1", 0x0F}, Case{"5", 0x87}, Case{"7", 0x70},
                       Case{"1;7", 0x70}, Case{"91;104", 0x1C}, Case{"38;5;21", 0x01},
                       Case{"38;5;240", 0x08}, Case{"38;2;250;250;250;48;5;2", 0x2F},
                       Case{"32;1;22", 0x02}, Case{"38;5;33;39;49;27", 0x07}, Case{"38;9;1;34", 0x07}}) {
    SCOPED_TRACE(c.sgr);
    const auto capture = platform::capture_from_tmux(
        tmux_reply("0 0 2 1", {std::string("\x1b[") + c.sgr + "mX"}));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->at(1, 1).attr, c.attr);
  }
}

TEST(TmuxCapture, GarbageAndCutOffRepliesGiveNothing) {
  struct Case {
    const char* name;
    std::string reply;
  };
  // Each reply breaks one rule. The short one promises 3 rows and brings 2; the last has y 3
  // counted from zero, while a pane of 3 rows ends at y 2.
  for (const Case& c : {Case{"empty", ""},
                        Case{"not numbers", tmux_reply("x y 80 25", {"a"})},
                        Case{"no size", tmux_reply("0 0", {"a"})},
                        Case{"a capture line short", tmux_reply("0 0 4 3", {"a", "b"})},
                        Case{"no cells", tmux_reply("0 0 0 0", {})},
                        Case{"larger than any terminal", tmux_reply("0 0 5000 1", {"a"})},
                        Case{"cursor off the pane", tmux_reply("0 3 4 3", {"a", "b", "c"})}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::capture_from_tmux(c.reply));
  }
}

TEST(TmuxCapture, EscapeSequencesOtherThanColoursLeaveNoCells) {
  const auto capture = platform::capture_from_tmux(
      tmux_reply("0 0 6 1", {"a\x1b]8;;http://x\x1b\\b\x1b(Bc\x1b[2Kd\x01\x1b"}));
  ASSERT_TRUE(capture);
  // The link, the character set choice and the line erase vanish whole. The control byte 0x01
  // still takes a cell as ?, the unfinished ESC at the end takes none, and the sixth cell is
  // padding.
  EXPECT_EQ(row_codes(*capture, 1), "abcd? ");
}

TEST(ScreenHardcopy, CharactersFromUtf8OrLatin1AndTheCursorAfterTheLastText) {
  struct Case {
    const char* name;
    std::string copy;
    std::string first_row;
  };
  // The byte 0xE9 followed by a space is not valid UTF-8, which is what marks the second copy as
  // Latin-1.
  for (const Case& c : {Case{"UTF-8", "caf\xc3\xa9 \xe2\x96\xa0\n  second line that is too long\n\n", cp437("café ■    ")},
                        Case{"Latin-1", "caf\xe9 \xfe\n  second line that is too long\n", cp437("café þ    ")}}) {
    SCOPED_TRACE(c.name);
    const auto capture = platform::capture_from_screen(c.copy, 4, 10);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rows, 4);
    EXPECT_EQ(capture->columns, 10);
    // A hardcopy holds no cursor, so it is put at the start of the row below the last text: two
    // lines of text give row 3. The extra empty line in the UTF-8 copy does not move it.
    EXPECT_EQ(capture->cursor_row, 3);
    EXPECT_EQ(capture->cursor_column, 1);
    EXPECT_EQ(row_codes(*capture, 1), c.first_row);
    EXPECT_EQ(row_codes(*capture, 2), "  second l");
    EXPECT_EQ(row_codes(*capture, 3), std::string(10, ' '));
    EXPECT_EQ(row_attrs(*capture, 1), std::vector<uint8_t>(10, 7));
  }
  EXPECT_EQ(platform::capture_from_screen("a\nb\nc\n", 3, 5)->cursor_row, 3) << "text to the bottom: the last row";
  EXPECT_EQ(platform::capture_from_screen("", 3, 5)->cursor_row, 1);
  EXPECT_FALSE(platform::capture_from_screen("text\n", 0, 80));
  EXPECT_FALSE(platform::capture_from_screen("text\n", 24, 5000));
}

// A /dev/vcsa image: the header, then a character and an attribute per cell.
std::string vcsa_image(int rows, int columns, int x, int y, const std::string& cells) {
  // The header is built from single chars because a coordinate may be 0, which would end a C
  // string early.
  std::string image = {static_cast<char>(rows), static_cast<char>(columns), static_cast<char>(x),
                       static_cast<char>(y)};
  return image + cells;
}

TEST(ConsoleImage, CellsAndCursorAsTheConsoleHasThem) {
  // The literals are split because c, d and e are hex digits: unsplit, an escape such as \x04
  // would swallow the letter after it.
  const auto capture = platform::capture_from_vcsa(vcsa_image(2, 3, 1, 1, "A\x1e" "\xdb\x04" "c\x87" "d\x07" "e\x70" "\xfe\x0f"));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->at(1, 1), (Cell{'A', 0x1E}));
  EXPECT_EQ(capture->at(1, 2), (Cell{219, 0x04}));
  EXPECT_EQ(capture->at(1, 3), (Cell{'c', 0x87}));
  EXPECT_EQ(capture->at(2, 3), (Cell{254, 0x0F}));
  EXPECT_EQ(capture->cursor_row, 2);
  EXPECT_EQ(capture->cursor_column, 2);
  // 25 x 80 cells at two bytes each need 4000 bytes after the header; only 100 are there.
  EXPECT_FALSE(platform::capture_from_vcsa(vcsa_image(25, 80, 0, 0, std::string(100, 'x')))) << "short";
  EXPECT_FALSE(platform::capture_from_vcsa(vcsa_image(0, 80, 0, 0, ""))) << "no rows";
  EXPECT_FALSE(platform::capture_from_vcsa("\x19")) << "no header";
}

TEST(CaptureColours, NearestOfTheSixteen) {
  struct Case {
    uint32_t rgb;
    int count, colour;
  };
  // The greys show where the choice tips: 0x707070 is nearer to 0x55 than to 0xAA and gives 8,
  // while 0x808080 is 43 from the one and 42 from the other and gives 7. With a count of 8 only
  // colours 0 to 7 may come back, so white becomes 7.
  for (const Case c : {Case{0x000000, 16, 0}, Case{0xFFFFFF, 16, 15}, Case{0xFF0000, 16, 4}, Case{0xFF4040, 16, 12},
                       Case{0x0000EE, 16, 1}, Case{0x707070, 16, 8}, Case{0x808080, 16, 7}, Case{0xC0C0C0, 16, 7}, Case{0xFFFF00, 16, 14},
                       Case{0xFFFFFF, 8, 7}, Case{0xFFFF55, 8, 7}, Case{0xAA5500, 8, 6}}) {
    EXPECT_EQ(platform::colour_nearest(c.rgb, c.count), c.colour) << std::hex << c.rgb << " of " << c.count;
  }
}

TEST(CaptureWindow, TheTextAreaWhereTheRendererShowsIt) {
  TerminalCapture capture;
  capture.rows = 30;
  capture.columns = 90;
  capture.cells.resize(30 * 90);
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 90; ++column) {
      // Each cell stores its own row as character and column as attribute, so a copied cell tells
      // where it came from. Both fit a byte, 90 being the largest.
      capture.cells[(row - 1) * 90 + column - 1] = Cell{static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
    }
  }
  // The offsets are counted from zero and the window is 25 x 80, so it starts at row 3, column 6
  // and ends at row 2 + 25 = 27, column 5 + 80 = 85.
  const std::vector<Cell> centred = platform::capture_window(capture, 2, 5);
  EXPECT_EQ(centred.front(), (Cell{3, 6}));
  EXPECT_EQ(centred.back(), (Cell{27, 85}));
  // A larger window than the capture: blanks where it has no cells.
  const std::vector<Cell> clipped = platform::capture_window(capture, 10, 20);
  EXPECT_EQ(clipped[0], (Cell{11, 21}));
  // Window row 20, column 70 is capture row 30, column 90, its last cell. The next column and the
  // next row lie outside and give a space with attribute 7, which no capture cell can equal as
  // there is no row 32.
  EXPECT_EQ(clipped[19 * 80 + 69], (Cell{30, 90}));
  EXPECT_EQ(clipped[19 * 80 + 70], (Cell{32, 7}));
  EXPECT_EQ(clipped[20 * 80], (Cell{32, 7}));
}

}  // namespace
