/*
 * Checks the screen operations by calling them and then reading either the shared console state
 * (cells, cursor, colour, pages) or what the fake platform shows. The display is taken over at the
 * first console operation, so a test that needs another kind of display calls start() before any
 * of them. Refused calls are caught as error 5, and the state is read afterwards to see which
 * parts of the call had already taken effect. Screen rows and columns count from 1, pages from 0.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/text_output.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::ClearScreen;
using console::CopyPage;
using console::MoveCursor;
using console::ScreenCharAt;
using console::SetColor;
using console::SetScreenMode;
using console::state;
using platform::DisplayInfo;
using platform::FakePlatform;
using testing_support::cell_at;
using testing_support::error_raised;
using testing_support::fill_page;
using testing_support::page_row;
using testing_support::row_text;

class ScreenTest : public testing_support::ConsoleTest {};

TEST_F(ScreenTest, SetScreenModeOnTheColourDisplayChangesNothingNotEvenTheColour) {
  SetColor(15, 4);
  fill_page('x', 0x1E);
  MoveCursor(7, 9);
  SetScreenMode(0, 1, 0, 0);
  const auto& s = state().screen;
  // 79 is background 4 times 16 plus foreground 15, the colour set at the top of the test.
  EXPECT_EQ(s.attribute, 79);
  EXPECT_EQ(s.cursor_row, 7);
  EXPECT_EQ(s.cursor_column, 9);
  EXPECT_EQ(cell_at(12, 40), (console::Cell{'x', 0x1E}));
}

// A cursor found on row 25 counts as a line end at the bottom of the text window: rows 1-24 move
// up by one, row 25 keeps its text and the cursor goes to row 24 in the same column.
TEST_F(ScreenTest, CursorOnTheBottomRowScrollsTheTextWindowAtFirstUse) {
  DisplayInfo display = FakePlatform::ColourDisplay();
  display.cursor_row = 25;
  display.cursor_column = 12;
  display.shown_content.assign(platform::kCellCount, console::Cell{'.', 0x1F});
  // Marks the rows A to Y in their first cell. After the scroll A is gone, B is on row 1, X on row
  // 23, and Y still on row 25.
  for (int row = 1; row <= 25; ++row) display.shown_content[(row - 1) * 80] = console::Cell{static_cast<uint8_t>('A' + row - 1), 0x1F};
  start(display);
  SetScreenMode(0, 1, 0, 0);
  EXPECT_EQ(row_text(1)[0], 'B');
  EXPECT_EQ(row_text(23)[0], 'X');
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(cell_at(24, 5).attr, 7);
  EXPECT_EQ(row_text(25)[0], 'Y');
  EXPECT_EQ(state().screen.cursor_row, 24);
  EXPECT_EQ(state().screen.cursor_column, 12);
}

// Whether the user's screen survives the start on each kind of display: a
// black-and-white start is reset by the first mode call, an untakeable one by
// the first operation of any kind; the others keep what they showed.
TEST_F(ScreenTest, EachDisplayKindKeepsOrResetsTheUsersScreenAtFirstUse) {
  DisplayInfo monochrome;
  monochrome.mode = DisplayInfo::Mode::MonochromeText;
  struct Case {
    const char* name;
    DisplayInfo display;
    void (*first_operation)();
    bool reset;
  };
  const auto mode_call = +[] { SetScreenMode(0, 1, 0, 0); };
  const auto colour_call = +[] { SetColor(15, 0); };
  for (const Case& c : {Case{"colour", FakePlatform::ColourDisplay(), mode_call, false},
                        Case{"monochrome", monochrome, mode_call, false},
                        Case{"black and white", FakePlatform::BlackWhiteDisplay(), mode_call, true},
                        Case{"black and white, colour only", FakePlatform::BlackWhiteDisplay(), colour_call, false},
                        Case{"untakeable", FakePlatform::UntakeableDisplay(), colour_call, true}}) {
    SCOPED_TRACE(c.name);
    DisplayInfo display = c.display;
    display.shown_content.assign(platform::kCellCount, console::Cell{'u', 0x70});
    display.cursor_row = 10;
    display.cursor_column = 5;
    start(display);
    const bool untakeable = display.mode == DisplayInfo::Mode::Untakeable;
    // Checked before the first operation: the cursor is already home on an untakeable display,
    // although its cells are reset later.
    EXPECT_EQ(state().screen.cursor_row, untakeable ? 1 : 10) << "an untakeable display starts with the cursor home";
    c.first_operation();
    // Copying to page 1 and then reading both pages shows that the kept or blanked text is in the
    // console's own cells, where later operations find it.
    CopyPage(0, 1);
    for (int page : {0, 1}) {
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(page_row(page, row), c.reset ? "" : std::string(80, 'u'));
    }
    EXPECT_EQ(cell_at(3, 3), c.reset ? (console::Cell{32, 7}) : (console::Cell{'u', 0x70}));
    EXPECT_EQ(state().screen.cursor_row, c.reset ? 1 : 10);
    EXPECT_EQ(state().screen.cursor_column, c.reset ? 1 : 5);
  }
}

// The reset leaves the text window as it was: rows 1-24 scroll, row 25 stays.
TEST_F(ScreenTest, AfterABlackAndWhiteResetALineEndOnRow24ScrollsTheWindowOnly) {
  start(FakePlatform::BlackWhiteDisplay());
  SetScreenMode(0, 1, 0, 0);
  MoveCursor(25, 1);
  console::PrintText("status");
  MoveCursor(1, 1);
  console::PrintText("first");
  MoveCursor(2, 1);
  console::PrintText("second");
  MoveCursor(24, 1);
  // The line end on row 24 scrolls rows 1-24: "first" drops off, "second" moves to row 1 and
  // "last" to row 23, while "status" on row 25 stays.
  console::PrintLine("last");
  EXPECT_EQ(row_text(1), "second");
  EXPECT_EQ(row_text(23), "last");
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(row_text(25), "status");
  EXPECT_EQ(state().screen.cursor_row, 24);
}

TEST_F(ScreenTest, PageValuesAloneSwitchPagesWithoutClearingButLoadTheDefaultColour) {
  SetColor(14, 1);
  console::PrintText("page zero");
  MoveCursor(5, 6);
  // With the visible page left out, it follows the active page, so both become 1.
  SetScreenMode(std::nullopt, std::nullopt, 1);
  // A reference, not a copy, so the checks below see what the later calls change.
  const auto& s = state().screen;
  EXPECT_EQ(s.active_page, 1);
  EXPECT_EQ(s.visible_page, 1);
  EXPECT_EQ(s.attribute, 7);
  EXPECT_EQ(page_row(0, 1), "page zero");
  // Each page keeps the cursor it had while active.
  EXPECT_EQ(s.cursor_row, 1);
  MoveCursor(10, 20);
  // Page 0 becomes active while page 1 stays visible, and the cursor returns to row 5, column 6,
  // where page 0 left it.
  SetScreenMode(std::nullopt, std::nullopt, 0, 1);
  EXPECT_EQ(s.cursor_row, 5);
  EXPECT_EQ(s.cursor_column, 6);
  EXPECT_EQ(s.visible_page, 1);
  SetScreenMode(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(s.cursor_row, 10);
  EXPECT_EQ(s.cursor_column, 20);
}

// The order of the checks shows in what a refused call leaves behind. Ranges and the mode are
// tested first and change nothing; then the default colour 7 is loaded; the page numbers are
// tested last, so a bad page fails with the colour already changed.
TEST_F(ScreenTest, SetScreenModeErrors) {
  SetColor(15, 4);
  EXPECT_EQ(error_raised([] { SetScreenMode(std::nullopt); }), 5);
  EXPECT_EQ(error_raised([] { SetScreenMode(256); }), 5);
  EXPECT_EQ(error_raised([] { SetScreenMode(-1); }), 5);
  EXPECT_EQ(error_raised([] { SetScreenMode(0, 1, 0, 300); }), 5);
  EXPECT_EQ(state().screen.attribute, 79) << "range errors change nothing";
  EXPECT_EQ(error_raised([] { SetScreenMode(1); }), 5);
  EXPECT_EQ(state().screen.attribute, 79) << "a bad mode changes nothing";
  EXPECT_EQ(error_raised([] { SetScreenMode(0, 1, 8, 8); }), 5);
  EXPECT_EQ(state().screen.attribute, 7) << "a bad page leaves the default colour loaded";
  EXPECT_EQ(state().screen.active_page, 0);
}

TEST_F(ScreenTest, CopyPageCopiesCellsAndLeavesCursorAndColour) {
  SetColor(12, 3);
  console::PrintText("saved text");
  CopyPage(0, 3);
  EXPECT_EQ(page_row(3, 1), "saved text");
  // 0x3C is background 3 and foreground 12: the copy carries the attributes along with the
  // characters.
  EXPECT_EQ(state().screen.pages[3][0].attr, 0x3C);
  EXPECT_EQ(state().screen.cursor_column, 11);
  EXPECT_EQ(state().screen.attribute, 0x3C);
  // Copying a page onto itself is allowed; an error would escape here and fail the test.
  CopyPage(1, 1);
  EXPECT_EQ(error_raised([] { CopyPage(0, 8); }), 5);
  EXPECT_EQ(error_raised([] { CopyPage(-1, 0); }), 5);
}

TEST_F(ScreenTest, CopyPageOnASinglePageDisplayIsIllegal) {
  start(FakePlatform::SinglePageDisplay());
  // The mode call is accepted on a single-page display, so the error below comes from the copy
  // alone.
  SetScreenMode(0, 1, 0, 0);
  EXPECT_EQ(error_raised([] { CopyPage(0, 1); }), 5);
}

// Foregrounds from 16 on set the blink bit, and the background keeps its low three bits. For 20 on
// 9 that is 0x80 for blinking, plus (9 & 7) * 16 = 16, plus 20 - 16 = 4, which makes 148.
TEST_F(ScreenTest, SetColorAttributes) {
  struct Case {
    int16_t foreground, background;
    uint8_t attribute;
  };
  // 16 is the first foreground that blinks, 15 the last that does not.
  for (Case c : {Case{15, 0, 15}, Case{16, 0, 0x80}, Case{15, 4, 79}, Case{4, 14, 100}, Case{14, 4, 78}, Case{0, 0, 0},
                 Case{7, 0, 7}, Case{20, 9, 148}, Case{31, 15, 0xFF}}) {
    SetColor(c.foreground, c.background);
    EXPECT_EQ(state().screen.attribute, c.attribute) << c.foreground << " on " << c.background;
  }
  SetColor(2);
  // Follows from the last case, 31 on 15: its background is stored as 7, so foreground 2 gives
  // 0x72, and the blink bit goes with the old foreground.
  EXPECT_EQ(state().screen.attribute, 0x72) << "an omitted background keeps its value";
  // A border alone is enough for a valid call, whereas a call with nothing but an empty foreground
  // is refused in the test below.
  SetColor(std::nullopt, std::nullopt, 5);
  EXPECT_EQ(state().screen.border, 5);
}

TEST_F(ScreenTest, SetColorErrorsChangeNothing) {
  SetColor(14, 1);
  for (auto call : {+[] { SetColor(15, 16); }, +[] { SetColor(32, 0); }, +[] { SetColor(-1, 0); },
                    +[] { SetColor(std::nullopt); }, +[] { SetColor(1, 1, 16); }, +[] { SetColor(256); }}) {
    EXPECT_EQ(error_raised(call), 5);
    // Read after each refused call, so a colour stored before a later argument fails, as in (1, 1,
    // 16), would show.
    EXPECT_EQ(state().screen.attribute, 0x1E);
  }
}

TEST_F(ScreenTest, ClearScreenKinds) {
  SetColor(15, 0);
  // Each kind on a full page: which rows it blanks, row by row.
  struct Case {
    int16_t kind;
    bool text_rows;   // rows 1-24
    bool bottom_row;  // row 25
  };
  for (Case c : {Case{-1, true, true}, Case{0, true, true}, Case{1, false, false}, Case{2, true, false}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    fill_page('#', 0x12);
    ClearScreen(c.kind);
    for (int row = 1; row <= 25; ++row) {
      const bool cleared = row == 25 ? c.bottom_row : c.text_rows;
      EXPECT_EQ(row_text(row), cleared ? "" : std::string(80, '#')) << row;
    }
  }

  fill_page('#', 0x12);
  ClearScreen();
  // The blanks take the current colour, 15 on 0, and not the 0x12 the page was filled with. The
  // last cell shows that the bottom row is covered too.
  EXPECT_EQ(cell_at(25, 80).attr, 15);
  EXPECT_EQ(state().screen.cursor_row, 1);
  EXPECT_EQ(state().screen.cursor_column, 1);

  fill_page('#', 0x12);
  ClearScreen(2);
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(row_text(25), std::string(80, '#')) << "kind 2 leaves the bottom row";
  ClearScreen(1);
  EXPECT_EQ(row_text(25), std::string(80, '#')) << "kind 1 does nothing in text mode";
  ClearScreen(0);
  EXPECT_EQ(row_text(25), "");
  EXPECT_EQ(error_raised([] { ClearScreen(3); }), 5);
  EXPECT_EQ(error_raised([] { ClearScreen(-2); }), 5);
}

TEST_F(ScreenTest, FunctionKeyLineIsDrawnByClearAndRefusesTheBottomRow) {
  SetColor(0, 7);
  console::screen_set_function_key_line(true);
  // Ten fields of 8 columns: key n starts at column (n - 1) * 8 + 1, so "10" starts at column 73,
  // where the read-back below finds its '1'.
  const std::string keys = "1       2       3       4       5       6       7       8       9       10";
  EXPECT_EQ(row_text(25), keys);
  EXPECT_EQ(cell_at(25, 80).attr, 0x70);
  fill_page('#', 0x12);
  ClearScreen();
  // While the line is on, a clear redraws it instead of leaving row 25 blank.
  EXPECT_EQ(row_text(25), keys);
  EXPECT_EQ(error_raised([] { MoveCursor(25, 1); }), 5);
  EXPECT_EQ(ScreenCharAt(25, 73), '1') << "read-back of row 25 stays allowed";
  console::screen_set_function_key_line(false);
  EXPECT_EQ(row_text(25), "");
  // No check is needed: if row 25 were still refused, the error would escape and fail the test.
  MoveCursor(25, 1);
}

TEST_F(ScreenTest, MoveCursorChecks) {
  MoveCursor(25, 1);
  MoveCursor(24, 80);
  EXPECT_EQ(state().screen.cursor_column, 80);
  // Each call breaks one rule: row or column out of range, visibility above 1, a first scan line
  // above 31, or a last scan line without a first.
  for (auto call : {+[] { MoveCursor(26, 1); }, +[] { MoveCursor(0, 1); }, +[] { MoveCursor(1, 0); },
                    +[] { MoveCursor(1, 81); }, +[] { MoveCursor(300, 1); }, +[] { MoveCursor(1, 1, 2); },
                    +[] { MoveCursor(1, 1, 1, 32); }, +[] { MoveCursor(1, 1, 1, std::nullopt, 7); }}) {
    EXPECT_EQ(error_raised(call), 5);
    // The cursor must still be where the last valid call put it.
    EXPECT_EQ(state().screen.cursor_row, 24);
  }
  EXPECT_FALSE(state().screen.cursor_visible);
}

// A refused call can still have an effect: row 0 raises the error, but the visibility and the scan
// lines given with it are already stored.
TEST_F(ScreenTest, MoveCursorShapeTakesEffectBeforeThePositionTest) {
  EXPECT_EQ(error_raised([] { MoveCursor(0, 1, 1, 3); }), 5);
  EXPECT_TRUE(state().screen.cursor_visible);
  EXPECT_EQ(state().screen.cursor_first, 3);
  EXPECT_EQ(state().screen.cursor_last, 3) << "a first scan line alone sets the last too";
  MoveCursor(std::nullopt, std::nullopt, 0, 1, 7);
  EXPECT_EQ(state().screen.cursor_last, 7);
  EXPECT_FALSE(state().screen.cursor_visible);
}

// Filling all 80 columns leaves the cursor waiting to wrap instead of moving to the next row. A
// new row alone keeps that state; naming a column replaces it.
TEST_F(ScreenTest, MoveCursorEndsAPendingWrapOnlyWithAColumn) {
  console::PrintText(std::string(80, 'w').c_str());
  EXPECT_EQ(state().screen.cursor_column, console::kPendingWrap);
  MoveCursor(3);
  EXPECT_EQ(state().screen.cursor_column, console::kPendingWrap);
  MoveCursor(std::nullopt, 4);
  EXPECT_EQ(state().screen.cursor_column, 4);
}

TEST_F(ScreenTest, ScreenCharAtReadsCharactersAndAttributes) {
  state().screen.pages[0][0] = console::Cell{0, 0x4E};
  // Cells are stored row by row from index 0, so row 25, column 80 is 24 * 80 + 79 = 1999, the
  // last one.
  state().screen.pages[0][24 * 80 + 79] = console::Cell{'Z', 0x9A};
  EXPECT_EQ(ScreenCharAt(1, 1), 32) << "code 0 reads back as a blank";
  EXPECT_EQ(ScreenCharAt(1, 1, 1), 0x4E);
  EXPECT_EQ(ScreenCharAt(25, 80), 'Z');
  // A non-zero third argument asks for the attribute, so 2 works like 1; 256 is out of range and
  // is refused below.
  EXPECT_EQ(ScreenCharAt(25, 80, 2), 0x9A);
  for (auto call : {+[] { ScreenCharAt(26, 1); }, +[] { ScreenCharAt(0, 1); }, +[] { ScreenCharAt(1, 81); },
                    +[] { ScreenCharAt(-1, 1); }, +[] { ScreenCharAt(1, 1, 256); }}) {
    EXPECT_EQ(error_raised(call), 5);
  }
}

// Without an earlier operation the display was not taken over, so there is nothing to hand back.
TEST_F(ScreenTest, RestoreConsoleDoesNothingWhenNoOperationRan) {
  console::RestoreConsole();
  EXPECT_FALSE(fake->closed);
}

TEST_F(ScreenTest, RestoreConsoleShowsTheCursorAndTellsWhetherThePageChanged) {
  SetScreenMode(0, 1, 0, 0);
  MoveCursor(24, 1);
  console::RestoreConsole();
  EXPECT_TRUE(fake->closed);
  EXPECT_FALSE(fake->closed_changed);
  // The hand-back shows an underline cursor on the row the program left it, so the user's text
  // continues from there.
  EXPECT_EQ(fake->shown_cursor, platform::CursorShape::Underline);
  EXPECT_EQ(fake->shown_cursor_row, 24);

  // Starts afresh, so the second half does not inherit the console that was just closed.
  start(FakePlatform::ColourDisplay());
  console::PrintText("left on screen");
  console::screen_set_function_key_line(true);
  console::RestoreConsole();
  EXPECT_TRUE(fake->closed_changed);
  // The key line goes before the hand-back, but the program's own text on row 1 stays.
  EXPECT_EQ(fake->shown_row(25), std::string(80, ' ')) << "the function-key line is switched off";
  EXPECT_EQ(fake->shown_row(1).substr(0, 14), "left on screen");
}

// Taking over a black-and-white display had changed its mode; putting it back blanks the page, so
// even text the program printed is gone and the cursor is on the first row.
TEST_F(ScreenTest, RestoreConsolePutsABlackAndWhiteStartBack) {
  start(FakePlatform::BlackWhiteDisplay());
  SetScreenMode(0, 1, 0, 0);
  console::PrintText("colour text");
  console::RestoreConsole();
  EXPECT_EQ(fake->shown_row(1), std::string(80, ' '));
  EXPECT_EQ(fake->shown_cursor_row, 1);
}

}  // namespace
