/*
 * Checks what printing does to the page cells, the cursor and the fake platform's counters, first
 * on the screen and then with standard output redirected. Tests place the cursor, print, and read
 * the result back from the shared console state. Page and cursor carry over from one call to the
 * next within a test, so the table tests refill the page and move the cursor before each case. The
 * redirected tests compare the bytes that the fake received.
 */
#include "console/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::MoveCursor;
using console::PrintLine;
using console::PrintSpaces;
using console::PrintText;
using console::SetColor;
using console::state;
using console::Text;
using testing_support::cell_at;
using testing_support::fill_page;
using testing_support::row_text;

class TextOutputTest : public testing_support::ConsoleTest {
 protected:
  int row() const { return state().screen.cursor_row; }
  int column() const { return state().screen.cursor_column; }
  static Text bytes(std::string s) { return Text(std::string_view(s)); }
};

TEST_F(TextOutputTest, AFullRowLeavesThePendingWrapAndOneLineEndFollows) {
  PrintText(bytes(std::string(80, 'a')));
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 81);
  // The row is full and the cursor stands at column 81, its wrap still pending. The line end uses
  // that wrap up, so the cursor goes to row 2, not 3.
  PrintLine("");
  EXPECT_EQ(row(), 2);
  EXPECT_EQ(column(), 1);
  PrintText("b");
  EXPECT_EQ(row_text(2), "b");
}

TEST_F(TextOutputTest, FitRuleMovesATextThatDoesNotFitToTheNextRow) {
  fill_page('.', 7);
  // Two cells are left and the text needs three, so it moves whole to row 4 and columns 79 and 80
  // keep their dots.
  MoveCursor(3, 79);
  PrintText("abc");
  EXPECT_EQ(row_text(3).substr(78), "..");
  EXPECT_EQ(row_text(4).substr(0, 4), "abc.");
  EXPECT_EQ(column(), 4);
  // From column 1 a long text is not moved; it wraps by the character rule.
  MoveCursor(6, 1);
  PrintText(bytes(std::string(85, 'z')));
  EXPECT_EQ(row_text(6), std::string(80, 'z'));
  EXPECT_EQ(row_text(7).substr(0, 6), "zzzzz.");
}

TEST_F(TextOutputTest, PrintLineOnTheLastRowsScrollsTheWindowOnly) {
  for (int r = 1; r <= 25; ++r) {
    MoveCursor(r, 1);
    PrintText(bytes("row" + std::to_string(r)));
  }
  // Each pass scrolls once, from row 24 or 25 alike, so after two the third label stands on row 1.
  // Attribute 0x1E is background 1 in the high four bits and foreground 14 in the low.
  for (int start_row : {24, 25}) {
    SetColor(14, 1);
    MoveCursor(start_row, 10);
    PrintLine("");
    EXPECT_EQ(row(), 24);
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(cell_at(24, 1).attr, 0x1E) << "the new row is blank in the current colour";
    EXPECT_EQ(row_text(25), "row25") << "row 25 never scrolls";
  }
  EXPECT_EQ(row_text(1), "row3");
  EXPECT_EQ(fake->scroll_hints, 2);
}

TEST_F(TextOutputTest, ControlCodesAct) {
  struct Case {
    std::string text;
    int start_row, start_column;
    int row, column;
    std::string row_after;  // row `row_checked` afterwards
    int row_checked;
  };
  // Tab stops lie eight columns apart: from column 1 the blanks fill 1 to 8, X takes 9 and the
  // cursor stands at 10. The last case holds five codes that do not act; each fills one cell.
  const Case cases[] = {
      {"\tX", 2, 1, 2, 10, "        X", 2},
      {"ab\tX", 2, 1, 2, 10, "ab      X", 2},
      {"\t", 2, 9, 2, 17, "", 2},                     // a tab always writes at least one blank
      {"Q\x07R", 2, 1, 2, 3, "QR", 2},                  // the beep writes nothing
      {"A\x0b", 5, 5, 1, 1, "    A", 5},                // home, nothing cleared
      {"\x1c", 3, 80, 4, 1, "", 3},                     // right past the last column
      {"\x1c", 24, 80, 24, 80, "", 24},                 // ... but not below the window
      {"\x1d", 4, 1, 3, 80, "", 4},                     // left from column 1
      {"\x1d", 1, 1, 1, 1, "", 1},
      {"\x1e", 1, 5, 1, 5, "", 1},                      // up at the top: no move
      {"\x1e", 25, 5, 25, 5, "", 25},                   // row 25 lies outside the window
      {"\x1f", 24, 5, 24, 5, "", 24},
      {"\x1f", 7, 5, 8, 5, "", 7},
      {std::string("\x01\x08\x1b\x7f\xdb", 5), 2, 1, 2, 6, "\x01\x08\x1b\x7f\xdb", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    fill_page(' ', 7);
    MoveCursor(c.start_row, c.start_column);
    PrintText(bytes(c.text));
    EXPECT_EQ(row(), c.row);
    EXPECT_EQ(column(), c.column);
    EXPECT_EQ(row_text(c.row_checked), c.row_after);
  }
  EXPECT_EQ(fake->beeps, 1);
}

TEST_F(TextOutputTest, FormFeedClearsThePage) {
  fill_page('#', 0x12);
  SetColor(15, 1);
  MoveCursor(10, 10);
  // Unlike a scroll, the form feed blanks row 25 too, in the current colour, and the text after it
  // starts at the top left.
  PrintText("\x0cok");
  EXPECT_EQ(row_text(1), "ok");
  EXPECT_EQ(row_text(25), "");
  EXPECT_EQ(cell_at(25, 1).attr, 0x1F);
}

TEST_F(TextOutputTest, ACarriageReturnReadBackFromTheScreenActsAsALineEnd) {
  state().screen.pages[0][0].ch = 13;
  Text again = Text(std::string_view("\r", 1));
  MoveCursor(5, 7);
  PrintText(again);
  EXPECT_EQ(row(), 6);
  EXPECT_EQ(column(), 1);
}

TEST_F(TextOutputTest, PrintSpacesTable) {
  struct Case {
    int column;
    int16_t count;
    int row, end_column;
    std::string row5, row6;
  };
  const std::string dots(80, '.');
  // The end column is start plus count, less 80 once that passes 80. A target on the next row
  // leaves the rest of row 5 unwritten: 71 + 20 is 91, so ten blanks on row 6 lead to column 11.
  // From column 1, a count of 80 changes nothing.
  const Case cases[] = {
      {1, 79, 5, 80, std::string(79, ' ') + ".", dots},
      {5, 75, 5, 80, "...." + std::string(75, ' ') + ".", dots},
      {5, 76, 6, 1, dots, dots},
      {71, 20, 6, 11, dots, std::string(10, ' ') + dots.substr(10)},
      {1, 80, 5, 1, dots, dots},
      {9, 0, 5, 9, dots, dots},
      {9, -3, 5, 9, dots, dots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " count " << c.count);
    fill_page('.', 7);
    MoveCursor(5, c.column);
    PrintSpaces(c.count);
    EXPECT_EQ(row(), c.row);
    EXPECT_EQ(column(), c.end_column);
    EXPECT_EQ(row_text(5), c.row5);
    EXPECT_EQ(row_text(6), c.row6);
  }
  // From the pending wrap a count of 0 only ends the line.
  MoveCursor(5, 1);
  PrintText(bytes(dots));
  PrintSpaces(0);
  EXPECT_EQ(row(), 6);
  EXPECT_EQ(column(), 1);
}

TEST_F(TextOutputTest, LongRunsAndTheCharacterPathGiveTheSameCells) {
  // A mixed text written at once and one character at a time must agree.
  std::string text;
  for (int i = 0; i < 400; ++i) text.push_back(static_cast<char>(i % 7 == 0 ? 9 : 'a' + i % 26));
  MoveCursor(3, 77);
  PrintText(bytes(text));
  auto whole = state().screen.pages[0];
  int whole_row = row(), whole_column = column();
  start(platform::FakePlatform::ColourDisplay());
  MoveCursor(3, 77);
  // Single characters do not trigger the fit rule, so this run from row 3 must differ. The later
  // one starts at row 4, column 1, where the rule had put the whole text, and must match.
  for (char c : text) console::output_put_character(static_cast<uint8_t>(c));
  // The fit rule moved the whole text to row 4 first.
  auto single = state().screen.pages[0];
  EXPECT_NE(whole, single);
  start(platform::FakePlatform::ColourDisplay());
  MoveCursor(4, 1);
  for (char c : text) console::output_put_character(static_cast<uint8_t>(c));
  EXPECT_EQ(whole, state().screen.pages[0]);
  EXPECT_EQ(whole_row, row());
  EXPECT_EQ(whole_column, column());
}

// Runs the usual setup first and then flips one flag, so only the destination of the output
// differs from the tests above.
class RedirectedOutputTest : public TextOutputTest {
 protected:
  void SetUp() override {
    TextOutputTest::SetUp();
    state().run.stdout_is_console = false;
  }
};

TEST_F(RedirectedOutputTest, TextGoesToStandardOutputWithLineEndsAsPairs) {
  fill_page('.', 7);
  // LF and CR each become a CR LF pair, while codes 7 and 9 pass through as bytes, so nothing
  // beeps.
  PrintText(Text(std::string_view("a\nb\rc\x07\t", 7)));
  PrintLine("end");
  EXPECT_EQ(fake->stdout_bytes, std::string("a\r\nb\r\nc\x07\tend\r\n"));
  EXPECT_EQ(row_text(1), std::string(80, '.')) << "the screen is not touched";
  EXPECT_EQ(fake->beeps, 0);
}

TEST_F(RedirectedOutputTest, PrintSpacesCountsTheColumnFromWhatWasWritten) {
  PrintText("abcd");
  PrintSpaces(3);
  PrintLine("");
  PrintSpaces(79);
  PrintText("x");
  // After 79 blanks and "x" the row is full and its wrap is pending. 80 blanks amount to a whole
  // row, so only the line end comes out.
  PrintSpaces(80);
  EXPECT_EQ(fake->stdout_bytes, "abcd   \r\n" + std::string(79, ' ') + "x\r\n");
}

TEST_F(RedirectedOutputTest, WriteFailuresBecomeDeviceErrors) {
  struct Case {
    platform::IoStatus status;
    int error;
  };
  for (Case c : {Case{platform::IoStatus::DiskFull, 61}, Case{platform::IoStatus::DeviceIoError, 57},
                 Case{platform::IoStatus::PermissionDenied, 70}, Case{platform::IoStatus::DeviceTimeout, 24},
                 Case{platform::IoStatus::DeviceUnavailable, 68}}) {
    // Each case replaces the failure, and the PrintLine that meets it has to raise the matching
    // error itself.
    fake->stdout_failure = c.status;
    EXPECT_EQ(testing_support::error_raised([] { PrintLine("x"); }), c.error);
  }
}

}  // namespace
