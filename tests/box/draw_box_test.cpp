/*
 * Calls DrawBox with its corners, colours and frame style, then reads the characters, attributes,
 * current colour and cursor back from the console state. The page is filled with a known character
 * and attribute first, so that a cell the call left alone can be told from one it wrote. Together
 * the tests fix the limits for the parameters, the fill colour and the shadow, which the title
 * panel and the saver's boxes rely on. Rows and columns count from 1.
 */
#include "box/draw_box.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "console/state.h"
#include "console/text_output.h"
#include "tests/support/console/console_fixture.h"
#include "tests/support/cp437_text.h"

namespace {

using box::DrawBox;
using console::MoveCursor;
using console::state;
using testing_support::cell_at;
using testing_support::cp437;
using testing_support::fill_page;
using testing_support::row_text;

class DrawBoxTest : public testing_support::ConsoleTest {
 protected:
  // Columns first..last of a row of the active page.
  static std::string span(int row, int first, int last) { return row_text(row).append(80, ' ').substr(first - 1, last - first + 1); }
  // Puts one attribute in each char so that a row can be compared with a string literal. A zero
  // attribute would end such a literal early, so the expected values must not contain one.
  static std::string attrs(int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out.push_back(static_cast<char>(cell_at(row, c).attr));
    return out;
  }
  int cursor_row() const { return state().screen.cursor_row; }
  int cursor_column() const { return state().screen.cursor_column; }
};

TEST_F(DrawBoxTest, SmallestFramedBoxWithShadow) {
  fill_page('.', 0x1F);
  // Three rows by three columns leave a single cell inside the frame. The frame's attribute is 4 *
  // 16 + 14 = 0x4E.
  DrawBox(2, 2, 4, 4, 14, 4, 1);
  EXPECT_EQ(span(2, 1, 7), cp437(".┌─┐..."));
  EXPECT_EQ(span(3, 1, 7), cp437(".│█│..."));
  EXPECT_EQ(span(4, 1, 7), cp437(".└─┘..."));
  EXPECT_EQ(span(5, 1, 7), cp437("......."));
  EXPECT_EQ(attrs(2, 2, 4), "\x4E\x4E\x4E");
  EXPECT_EQ(attrs(3, 2, 4), "\x4E\x64\x4E") << "the fill is red blocks on brown, the frame yellow on red";
  // The shadow reprints what it covers in light grey on black.
  EXPECT_EQ(attrs(2, 5, 6), "\x1F\x1F");
  EXPECT_EQ(attrs(3, 5, 6), "\x07\x07");
  EXPECT_EQ(attrs(4, 5, 6), "\x07\x07");
  // The strip runs from left + 1 to right + 2, here columns 3 to 6; the cells on both sides keep
  // 0x1F.
  EXPECT_EQ(attrs(5, 2, 7), "\x1F\x07\x07\x07\x07\x1F");
  EXPECT_EQ(state().screen.attribute, 7);
  // With a shadow the cursor ends two rows below the box, one row further than without.
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(DrawBoxTest, FrameStyles) {
  struct Case {
    console::Number style;
    const char* top_row;
  };
  for (Case c : {Case{1, "┌───┐"}, Case{2, "╔═══╗"}, Case{12, "╔═══╗"}}) {
    fill_page(' ', 7);
    // Five columns and four rows, so edges, corners and fill can all be seen apart. Of the styles
    // tried here, 1 gives single lines, 2 and 12 give double ones.
    DrawBox(3, 10, 6, 14, 15, 1, c.style);
    EXPECT_EQ(span(3, 10, 14), cp437(c.top_row)) << c.style;
    EXPECT_EQ(span(4, 10, 14), c.style == 1 ? cp437("│███│") : cp437("║███║"));
    EXPECT_EQ(span(6, 10, 14), c.style == 1 ? cp437("└───┘") : cp437("╚═══╝"));
  }
}

TEST_F(DrawBoxTest, UnusableParametersWriteWarningsAndDrawNothing) {
  const std::string coordinates = " ILLEGAL DRAW BOX COORDINATE PARAMETER INCLUDED - NO BOX DRAWN!";
  const std::string colours = " ILLEGAL DRAW BOX COLOR PARAMETER INCLUDED - NO BOX DRAWN!";
  struct Case {
    console::Number top, left, bottom, right, fore, back, style;
    bool coordinate_line, colour_line;
  };
  // The bottom must lie below the top and the right edge beyond the left, so equal values are
  // refused too. A bad style counts as a coordinate fault. Colours outside 0 to 15 get the second
  // warning, and the last case gets both.
  const Case cases[] = {
      {5, 5, 5, 9, 15, 0, 1, true, false},   {5, 9, 8, 9, 15, 0, 1, true, false},
      {5, 5, 8, 9, 15, 0, 0, true, false},   {5, 5, 8, 9, 15, 0, 3, true, false},
      {5, 5, 8, 9, 15, 0, 1.5, true, false}, {5, 5, 8, 9, 15, 0, -1, true, false},
      {5, 5, 8, 9, 16, 0, 1, false, true},   {5, 5, 8, 9, 15, -1, 1, false, true},
      {9, 5, 8, 9, 15, 16, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right << " colours "
                                    << c.fore << "/" << c.back << " style " << c.style);
    fill_page(' ', 7);
    // Differs from the fill's attribute 7, so the checks below can tell a warning's cells from
    // untouched ones.
    console::SetColor(3, 0);
    MoveCursor(2, 1);
    DrawBox(c.top, c.left, c.bottom, c.right, c.fore, c.back, c.style);
    // Moves down one row for each warning expected, so it ends on the row where the cursor must
    // be.
    int row = 2;
    if (c.coordinate_line) {
      EXPECT_EQ(row_text(row++), coordinates);
    }
    if (c.colour_line) {
      EXPECT_EQ(row_text(row++), colours);
    }
    EXPECT_EQ(row_text(row), "") << "nothing else is drawn";
    EXPECT_EQ(cursor_row(), row);
    EXPECT_EQ(state().screen.attribute, 3) << "the colour is unchanged";
    // Column 2 holds the first letter of the warning. Every case writes at least one warning, so
    // row 2 is always used.
    EXPECT_EQ(cell_at(2, 2).attr, 3) << "warnings use the current colour";
  }
}

TEST_F(DrawBoxTest, TwoRowsOrTwoColumnsGiveOnlyASolidBlock) {
  fill_page(' ', 7);
  DrawBox(3, 3, 4, 8, 14, 4, 1);
  EXPECT_EQ(span(3, 3, 8), cp437("██████"));
  EXPECT_EQ(span(4, 3, 8), cp437("██████"));
  EXPECT_EQ(attrs(5, 4, 10), std::string(7, '\x07')) << "no shadow";
  EXPECT_EQ(state().screen.attribute, 0x64) << "the fill colour is left current";
  EXPECT_EQ(cursor_row(), 5);
  EXPECT_EQ(cursor_column(), 1);
  // Background 9 loses its high bit and becomes 1, which with foreground 2 gives 1 * 16 + 2 =
  // 0x12.
  DrawBox(10, 3, 14, 4, 2, 9, 2);
  EXPECT_EQ(span(12, 3, 4), cp437("██"));
  EXPECT_EQ(state().screen.attribute, 0x12) << "a background above 7 keeps foreground and background";
}

// The fill is full blocks, so the colour it shows is their foreground: the
// background colour for a background up to 7, the box.s foreground colour
// from 8 on.
TEST_F(DrawBoxTest, TheFillColourFollowsTheBackgroundUpTo7AndTheForegroundFrom8) {
  struct Case {
    console::Number back;
    uint8_t fill_attr;
  };
  // Up to 7 the background becomes the foreground on brown: 7 gives 0x67. From 8 on, 8 is
  // subtracted and the box's foreground stays: 15 gives 7 * 16 + 14 = 0x7E. Two rows make the
  // whole box fill, with no frame to get in the way.
  for (Case c : {Case{0, 0x60}, Case{7, 0x67}, Case{8, 0x0E}, Case{15, 0x7E}}) {
    SCOPED_TRACE(c.back);
    fill_page(' ', 7);
    DrawBox(3, 3, 4, 8, 14, c.back, 1);
    EXPECT_EQ(span(3, 3, 8), cp437("██████"));
    EXPECT_EQ(cell_at(3, 5).attr, c.fill_attr);
    EXPECT_EQ(cell_at(4, 8).attr, c.fill_attr);
  }
}

TEST_F(DrawBoxTest, ShadowOnlyWhenRightBelow77AndBottomBelow22) {
  fill_page(' ', 0x1F);
  // The last position that still has a shadow on both counts: bottom 21 and right 76.
  DrawBox(19, 70, 21, 76, 15, 1, 1);
  EXPECT_EQ(attrs(20, 77, 78), "\x07\x07");
  EXPECT_EQ(attrs(22, 71, 78), std::string(8, '\x07'));
  EXPECT_EQ(attrs(22, 79, 80), "\x1F\x1F");

  struct Case {
    console::Number bottom, right;
  };
  // Each case puts one edge on its limit and keeps the other below it, so either limit alone must
  // stop the shadow.
  for (Case c : {Case{21, 77}, Case{22, 76}}) {
    fill_page(' ', 0x1F);
    DrawBox(c.bottom - 2, 60, c.bottom, c.right, 15, 1, 1);
    EXPECT_EQ(attrs(static_cast<int>(c.bottom), static_cast<int>(c.right) + 1, static_cast<int>(c.right) + 2),
              "\x1F\x1F");
    EXPECT_EQ(state().screen.attribute, 0x1F) << "the frame colour is left current";
    // Without a shadow the cursor ends on the row right below the box.
    EXPECT_EQ(cursor_row(), static_cast<int>(c.bottom) + 1);
  }
}

TEST_F(DrawBoxTest, ShadowKeepsTextBlanksBlocksAndActsOnControlCodes) {
  fill_page(' ', 7);
  MoveCursor(10, 1);
  console::SetColor(12, 2);
  console::PrintText(cp437("abcdefgh██ij").c_str());
  // The box ends on row 9 and column 6, so the strip falls on row 10, columns 2 to 8, the letters
  // b to h. The blocks in columns 9 and 10 lie outside it.
  DrawBox(7, 1, 9, 6, 15, 1, 1);
  EXPECT_EQ(span(10, 1, 12), cp437("abcdefgh██ij"));
  EXPECT_EQ(attrs(10, 1, 10), "\x2C\x07\x07\x07\x07\x07\x07\x07\x2C\x2C") << "columns 2 to 8 turn grey";

  // A full block under the shadow shows as a blank.
  fill_page('\xDB', 0x0E);
  DrawBox(7, 1, 9, 6, 15, 1, 1);
  EXPECT_EQ(span(10, 2, 8), "       ");

  // A carriage return under the shadow ends the line when written again.
  fill_page('x', 0x0E);
  // Stored straight in the page, because printing a carriage return would act on it instead of
  // leaving it in the cell. The index turns row 10, column 4 into 9 * 80 + 3 = 723.
  state().screen.pages[0][(10 - 1) * 80 + (4 - 1)].ch = 13;
  DrawBox(7, 1, 9, 6, 15, 1, 1);
  EXPECT_EQ(span(10, 2, 8), "xx\rxxxx") << "the cell itself is not rewritten";
  EXPECT_EQ(attrs(10, 2, 3), "\x07\x07");
  EXPECT_EQ(attrs(10, 4, 8), std::string("\x0E\x0E\x0E\x0E\x0E"));
  // The strip has seven characters: two are written on row 10, the carriage return moves on, and
  // the other four land in columns 1 to 4 of row 11.
  EXPECT_EQ(attrs(11, 1, 4), "\x07\x07\x07\x07") << "the rest of the strip lands on the next row";
  // One row lower than usual, because the carriage return used up a row.
  EXPECT_EQ(cursor_row(), 12);
}

}  // namespace
