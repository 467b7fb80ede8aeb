/*
 * Runs the program against a fake platform with a virtual clock and checks what the screen saver
 * shows. A test scripts its keys with arrival times, starts the program and then reads the
 * recorded frames, the clock and the exit status. Each saver box gives one frame, and the screen
 * left at the end gives the last. The script must be complete before the run starts, because the
 * saver goes on cycling until a key, the end of its input or the fake's wait limit stops it.
 */
#include "app/saver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/random_timing.h"
#include "console/run_program.h"
#include "console/screen.h"
#include "console/strings.h"
#include "tests/app/app_run.h"
#include "tests/support/cp437_text.h"
#include "tests/support/console/frame_read.h"

namespace {

using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;
using testing_support::cp437;
using testing_support::frame_attr;
using testing_support::frame_row_with;
using testing_support::frame_span;

constexpr int64_t kSecond = FakePlatform::kSecond;
// In nanoseconds, like the fake's clock. A tick is not a whole number of nanoseconds, so tests
// that end on a full pause allow a difference of 2.
constexpr int64_t kPauseNs = 4'009'554'284;  // 73 ticks of the PC timer, rounded

// A run of the program with the user's cursor on row 5, column 3.
class SaverTest : public app_testing::AppRunTest {
 protected:
  void SetUp() override {
    // The saver ends with the cursor on row 24, column 1, so a start elsewhere shows that the
    // final position was set and not just left alone.
    fake.display.cursor_row = 5;
    fake.display.cursor_column = 3;
  }
};

TEST_F(SaverTest, BoxesOfTheFirstCyclesFollowTheGenerator) {
  // The pauses start at 0, about 4.01 and about 8.02 seconds, so both keys arrive inside the third
  // one. The first key ends the saver and the second must stay unread.
  fake.add_character('x', 10 * kSecond);
  fake.add_character('y', 10 * kSecond);
  EXPECT_EQ(run({"hello", "world"}), 0);
  // One frame per pause (three pauses, the third cut short), then the end.
  ASSERT_EQ(fake.frames.size(), 4u);
  const auto& first = fake.frames[0];
  // The box is 15 columns wide: 11 letters, a blank on each side and two frame columns, hence
  // columns 2 to 16.
  EXPECT_EQ(frame_span(first, 17, 2, 16), cp437("┌─────────────┐"));
  EXPECT_EQ(frame_span(first, 18, 2, 16), cp437("│ HELLO WORLD │"));
  EXPECT_EQ(frame_span(first, 19, 2, 16), cp437("└─────────────┘"));
  // An attribute holds the background in its high hex digit and the foreground in the low one: 3
  // is cyan and 14 (E) is yellow.
  EXPECT_EQ(frame_attr(first, 18, 2), 0x3E) << "yellow frame on cyan";
  EXPECT_EQ(frame_attr(first, 18, 8), 0x3E) << "the message in the frame colour";
  // The strip below the box starts one column right of its left edge and ends two columns past its
  // right edge, here columns 3 to 18 of row 20.
  EXPECT_EQ(frame_attr(first, 20, 4), 0x07) << "the shadow";
  EXPECT_EQ(FakePlatform::frame_row(first, 1), std::string(80, ' ')) << "a black screen";
  EXPECT_EQ(first.cursor, platform::CursorShape::Hidden);

  const auto& second = fake.frames[1];
  EXPECT_EQ(frame_span(second, 18, 1, 20), std::string(20, ' ')) << "the first box is wiped";
  EXPECT_EQ(frame_span(second, 20, 29, 43), cp437("╔═════════════╗"));
  EXPECT_EQ(frame_span(second, 21, 29, 43), cp437("║ HELLO WORLD ║"));
  EXPECT_EQ(frame_attr(second, 21, 30), 0x6C) << "light red on brown";
  // This box ends on row 22, the first bottom row that gets no shadow, so the cell keeps the
  // attribute of the cleared screen.
  EXPECT_EQ(frame_attr(second, 23, 31), 0x0F) << "no shadow below row 22: the blank stays white on black";

  const auto& third = fake.frames[2];
  EXPECT_EQ(frame_span(third, 15, 63, 77), cp437("│ HELLO WORLD │"));
  EXPECT_EQ(frame_attr(third, 15, 64), 0x7F);
  EXPECT_EQ(frame_attr(third, 16, 78), 0x0F) << "no shadow right of column 77";

  // The key ends the third pause; the user's screen comes back.
  const auto& last = fake.frames[3];
  // The start screen is filled with 'u' in attribute 0x1E, so one row and one cell are enough to
  // recognise it.
  EXPECT_EQ(FakePlatform::frame_row(last, 12), std::string(80, 'u'));
  EXPECT_EQ(frame_attr(last, 12, 40), 0x1E);
  EXPECT_EQ(last.cursor, platform::CursorShape::Underline);
  EXPECT_EQ(last.cursor_row, 24);
  EXPECT_EQ(last.cursor_column, 1);
  EXPECT_FALSE(fake.closed_changed) << "the screen is as it was";
  EXPECT_EQ(fake.now, 10 * kSecond);
  EXPECT_TRUE(fake.keyboard_ready()) << "the second key stays for whatever runs next";
}

TEST_F(SaverTest, AKeyBeforeThePauseLetsTheBoxStayItsFullTime) {
  fake.add_character('k', 0);
  EXPECT_EQ(run({"hi"}), 0);
  ASSERT_EQ(fake.frames.size(), 2u);
  // The key was already waiting when the pause began, so it does not cut the pause short; it ends
  // the saver once the full time has passed.
  EXPECT_NEAR(static_cast<double>(fake.now), static_cast<double>(kPauseNs), 2.0);
}

TEST_F(SaverTest, APressThatAddsNothingShowsTheNextBoxAtOnce) {
  // This press wakes the pause but leaves no character to read, so the loop draws another box
  // instead of ending. The second box therefore starts at 1 second, and 'k' cuts it short at 3
  // seconds.
  fake.add_key(KeyEntry{KeyKind::NoCharacter, 0}, kSecond);
  fake.add_character('k', 3 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  ASSERT_EQ(fake.frames.size(), 3u);
  EXPECT_EQ(fake.frames[1].at, kSecond);
  EXPECT_EQ(fake.now, 3 * kSecond);
}

TEST_F(SaverTest, TheBreakKeyEndsTheSaverNormally) {
  fake.add_key(KeyEntry{KeyKind::Break, 0}, kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  // Status 0 and an empty standard output show that the saver handles the break itself, without a
  // break report.
  EXPECT_EQ(fake.stdout_bytes, "");
  EXPECT_EQ(FakePlatform::frame_row(fake.frames.back(), 1), std::string(80, 'u'));
}

TEST_F(SaverTest, TheWindowTitleShowsTheMessage) {
  fake.add_character('k', kSecond);
  EXPECT_EQ(run({"back", "soon"}), 0);
  EXPECT_EQ(fake.title, "BACK SOON");
}

TEST_F(SaverTest, AClickOrTheWheelEndsTheSaverAsAKeyDoes) {
  for (const uint8_t button : {uint8_t{0}, uint8_t{64}}) {
    // Each button needs a fresh fake, since the clock, the frames and the used keys of the
    // previous run would spoil the checks.
    fake = app_testing::noon_fake();
    fake.add_key(KeyEntry{KeyKind::Mouse, button}, kSecond);
    EXPECT_EQ(run({"hi"}), 0);
    EXPECT_EQ(fake.now, kSecond);
    EXPECT_EQ(FakePlatform::frame_row(fake.frames.back(), 1), std::string(80, 'u'));
  }
}

TEST_F(SaverTest, AMessageOf72CharactersAndTheCutAt72) {
  fake.add_character('k', 3 * kSecond);
  std::string hundred;
  // The letters repeat after 'z', so the cut falls inside a run of differing letters and a text
  // cut one place too early or too late would not match.
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(run({hundred}), 0);
  std::string upper = hundred.substr(0, 72);
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  const std::string row = frame_row_with(fake.frames[0], upper);
  ASSERT_FALSE(row.empty());
  // The offset counts from 0, so 2 means column 3. With 72 letters, two blanks and two frame
  // columns the box is 76 wide and ends on column 78 at most. A missing frame gives npos, which
  // fails the check too.
  size_t left = row.find(cp437("│"));
  EXPECT_LE(left, 2u) << "left is 1, 2 or 3";
  EXPECT_EQ(row.substr(left + 1, 74), " " + upper + " ");
}

TEST_F(SaverTest, MonochromeBoxesAreWhiteOnBlack) {
  fake.add_character('k', 5 * kSecond);
  // Enters the saver loop directly, so the test itself must prepare the page, the message, the
  // monochrome flag and the colour. The plus sign turns the lambda into a plain function pointer,
  // which is why it captures nothing and works through globals.
  int status = console::RunProgram(fake, {}, +[] {
    console::SetScreenMode(0, 1, 0, 0);
    console::CopyPage(0, 1);
    // A fixed seed makes the positions and frame styles below repeatable; another seed would need
    // other expected values.
    console::SeedRandom(43200.5);
    console::AssignText("HI", app::message);
    app::monoMode = -1;
    console::SetColor(15, 0);
    app::RunSaverLoop();
  });
  EXPECT_EQ(status, 0);
  // The first pause ends after about 4.01 seconds and the key at 5 seconds cuts the second: two
  // boxes and the final screen.
  ASSERT_EQ(fake.frames.size(), 3u);
  // Three draws a cycle: top, left, frame style (17, 2, double; then 9, 19, double).
  EXPECT_EQ(frame_span(fake.frames[0], 18, 2, 7), cp437("║ HI ║"));
  EXPECT_EQ(frame_attr(fake.frames[0], 18, 2), 0x0F);
  EXPECT_EQ(frame_span(fake.frames[1], 10, 19, 24), cp437("║ HI ║"));
  EXPECT_EQ(frame_attr(fake.frames[1], 10, 21), 0x0F);
}

TEST_F(SaverTest, ASinglePageDisplayFailsBeforeAnythingIsDrawn) {
  fake.display = FakePlatform::SinglePageDisplay();
  fake.stdin_console = false;
  EXPECT_EQ(run({"hi"}), 255);
  // The text searched for stops before the address, so the test does not depend on its value.
  EXPECT_NE(fake.shown_row(2).find("Illegal function call in module MEMOBAN  at address "), std::string::npos);
}

TEST_F(SaverTest, RedirectedInputEndsTheSaverAfterTheFirstPause) {
  fake.set_stdin("");
  EXPECT_EQ(run({"hi"}), 0);
  // One box, then the user's screen: the empty input is noticed only after the first pause has run
  // its full length.
  EXPECT_EQ(fake.frames.size(), 2u);
  EXPECT_NEAR(static_cast<double>(fake.now), static_cast<double>(kPauseNs), 2.0);
  // The end of the input is no report: nothing of the box stays.
  EXPECT_FALSE(fake.closed_changed) << "the user's screen comes back, as after a key";
}

// `producer | memoban hi` with a producer that writes nothing yet: the saver
// goes on box after box, and a key on the terminal ends it.
TEST_F(SaverTest, ARedirectedInputThatStaysOpenLeavesTheSaverCyclingUntilAKey) {
  fake.set_stdin("");
  fake.stdin_stays_open = true;
  // Three and a half pauses in, so the key arrives while the fourth box is showing.
  fake.add_character('k', 3 * kPauseNs + kPauseNs / 2);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.frames.size(), 5u) << "four boxes, then the user's screen";
  EXPECT_FALSE(fake.closed_changed) << "the user's screen is back";
}

// A road the script has no key for (here a saver with no key at all, as a
// help switch that stopped opening the help screen gives) fails in a moment
// with the fake's wait limit, instead of pausing box after box until ctest's
// time-out.
TEST_F(SaverTest, ARunThatNoScriptedKeyCanEndFailsAtTheWaitLimit) {
  EXPECT_EQ(run({"hi"}), 255) << "the run fails as an internal error";
  // A thousand full pauses take about 4009.55 seconds, and the 1001st wait is the one that fails,
  // so the time reported is 4009 seconds.
  EXPECT_THAT(fake.stderr_bytes, testing::HasSubstr("fake platform: the program waited 1001 times over 4009 s of "
                                                    "virtual time with no scripted key or hang-up left to come"));
  EXPECT_EQ(fake.wait_starts.size(), 1001u);
}

TEST_F(SaverTest, HelpScreen) {
  // A question mark opens the help whatever follows it, and so does a slash or backslash followed
  // by one of these characters. A bare slash or one followed by m leads to the monochrome prompt
  // instead.
  for (const char* argument : {"?", "/?", "/h", "\\x", "?anything"}) {
    SCOPED_TRACE(argument);
    FakePlatform run_fake = app_testing::noon_fake();
    ASSERT_EQ(app_testing::run_program(run_fake, {argument}), 0);
    const std::vector<std::string> rows = {
        "",
        "MEMOBAN.EXE         Memoban Away Message Notifier        (c) MEMOBAN developers",
        "",
        "   USAGE:   MEMOBAN { message_text | ? | /? | /m }",
        "",
        "   WHERE:   message_text      is the text to print on the screen",
        "",
        "            ? or /? or /h     will bring up this help screen",
        "",
        "   If you enter MEMOBAN without any command line parameters, you are given",
        "   the choice of entering text for a screen message. If you do not enter",
        "   any text at this prompt, the default message \"I'm away from my desk - be",
        "   back soon!\" will be used.",
        "",
        "   Any message_text entered on the command line will automatically be trun-",
        "   cated to 72 characters and converted to upper case.",
    };
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string shown = run_fake.shown_row(static_cast<int>(r + 1));
      // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the whole row is
      // erased and equals the empty string expected.
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, rows[r]) << "row " << r + 1;
    }
    // The help text takes 16 rows; the rest of the 25 must have been cleared.
    for (int r = 17; r <= 25; ++r) EXPECT_EQ(run_fake.shown_row(r), std::string(80, ' ')) << r;
    const auto& f = run_fake.frames.back();
    // Colours: 14 title, 13 labels, 15 texts, 11 notes, the quoted message in 15.
    EXPECT_EQ(frame_attr(f, 2, 1), 14);
    EXPECT_EQ(frame_attr(f, 4, 4), 13);
    EXPECT_EQ(frame_attr(f, 4, 13), 15);
    EXPECT_EQ(frame_attr(f, 6, 4), 13);
    EXPECT_EQ(frame_attr(f, 6, 13), 15);
    EXPECT_EQ(frame_attr(f, 8, 13), 15);
    EXPECT_EQ(frame_attr(f, 10, 4), 11);
    EXPECT_EQ(frame_attr(f, 12, 48), 11);
    // The quote marks belong to the notes colour and only the words between them are brighter, so
    // the cells on both sides of each change are checked.
    EXPECT_EQ(frame_attr(f, 12, 49), 11) << "the opening quote";
    EXPECT_EQ(frame_attr(f, 12, 50), 15);
    EXPECT_EQ(frame_attr(f, 12, 75), 15);
    EXPECT_EQ(frame_attr(f, 13, 4), 15);
    EXPECT_EQ(frame_attr(f, 13, 14), 11) << "the closing quote";
    EXPECT_EQ(frame_attr(f, 13, 15), 11);
    EXPECT_EQ(frame_attr(f, 15, 4), 11);
    EXPECT_EQ(frame_attr(f, 20, 1), 7) << "cleared in the colour current at the start";
    EXPECT_EQ(f.cursor_row, 19);
    EXPECT_EQ(f.cursor_column, 1);
    EXPECT_EQ(f.cursor, platform::CursorShape::Underline);
    // Unlike the saver, the help screen does not put the user's screen back.
    EXPECT_TRUE(run_fake.closed_changed) << "the help text stays on the terminal";
  }
}

}  // namespace
