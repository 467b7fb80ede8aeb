/*
 * Runs the program up to its title screen and message prompt on a fake platform, then checks the
 * panel, the typed answer and the saver box that follows. Keys arrive at set virtual times, and
 * the frame recorded while the program waits for the first of them is the title screen. The later
 * frames show the answer being typed and the saver's boxes. Tests that need other timing script
 * the keys themselves and call the base class's run.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "tests/app/app_run.h"
#include "tests/support/console/frame_read.h"
#include "tests/support/cp437_text.h"

namespace {

using platform::FakePlatform;
using testing_support::cp437;
using testing_support::frame_attr;
using testing_support::frame_span;
using testing_support::shown_row_with;

constexpr int64_t kSecond = FakePlatform::kSecond;

// A run that reaches the prompt: the user's screen pre-filled, the typed
// keys arriving one second in, and a key that ends the saver later on.
class TitleScreenTest : public app_testing::AppRunTest {
 protected:
  void SetUp() override { fake.display.cursor_row = 3; }
  // Hides the base class's run, which has to be called by its full name. The typed keys wait until
  // 1 second so that the finished prompt gets a frame of its own, and 'k' at 20 seconds stops the
  // saver, which would otherwise go on cycling. Keys a test has added before the call stay in the
  // script.
  int run(std::vector<std::string> arguments, std::string_view typed) {
    fake.add_text(typed, kSecond);
    fake.add_character('k', 20 * kSecond);
    return AppRunTest::run(std::move(arguments));
  }
  // The frame shown while the prompt waited for its first key.
  const FakePlatform::ShownFrame& prompt_frame() const { return fake.frames.front(); }
  // The row of a saver box that holds text.
  std::string saver_row_with(const std::string& text) const { return shown_row_with(fake, text); }
};

TEST_F(TitleScreenTest, TheUsersSurroundingsStayUntilTheSaverClearsTheScreen) {
  EXPECT_EQ(run({}, "My message\r"), 0);
  EXPECT_TRUE(prompt_frame().surroundings);
  ASSERT_GE(fake.frames.size(), 2u);
  EXPECT_FALSE(fake.frames.back().surroundings);
  // Replaces the filled start screen with a default one and also drops the frames and the clock of
  // the first run, so prompt_frame() refers to the second run from here on.
  fake = FakePlatform();
  EXPECT_EQ(run({}, "\r"), 0);
  EXPECT_FALSE(prompt_frame().surroundings) << "a blank start screen has no surroundings to keep";
}

TEST_F(TitleScreenTest, ColourTitleScreenGolden) {
  EXPECT_EQ(run({}, "My message\r"), 0);
  const auto& f = prompt_frame();
  // The panel covers columns 25 to 55. One 'u' on the left and three on the right are included to
  // show that the neighbouring characters survive.
  EXPECT_EQ(frame_span(f, 5, 24, 58), cp437("u┌─────────────────────────────┐uuu"));
  EXPECT_EQ(frame_span(f, 6, 24, 58), cp437("u│█████████████████████████████│uuu"));
  EXPECT_EQ(frame_span(f, 7, 24, 58), cp437("u│████Memoban Away Notifier████│uuu"));
  EXPECT_EQ(frame_span(f, 9, 24, 58), cp437("u│███(c) MEMOBAN developers████│uuu"));
  EXPECT_EQ(frame_span(f, 11, 24, 58), cp437("u└─────────────────────────────┘uuu"));
  EXPECT_EQ(frame_attr(f, 5, 25), 0x4E) << "yellow frame on red";
  // A full block shows only its foreground, so 0x64 looks red (4) although its background is brown
  // (6).
  EXPECT_EQ(frame_attr(f, 6, 30), 0x64) << "red blocks";
  EXPECT_EQ(frame_attr(f, 7, 30), 0x4F) << "white title on red";
  EXPECT_EQ(frame_attr(f, 9, 29), 0x4B) << "light cyan credit on red";
  EXPECT_EQ(frame_attr(f, 5, 56), 0x1E) << "no shadow on the top row";
  // The shadow starts one row below the top edge and covers columns 56 and 57. It changes the
  // attribute alone, which is why the spans above still show 'u' there.
  EXPECT_EQ(frame_attr(f, 6, 56), 0x07) << "the right-hand shadow turns the user's text grey";
  EXPECT_EQ(frame_attr(f, 11, 57), 0x07);
  EXPECT_EQ(frame_span(f, 4, 1, 80), std::string(80, 'u')) << "the user's screen stays around the panel";
  // Rows 12 to 17 are cleared for the prompt, but only up to column 79.
  for (int r = 12; r <= 17; ++r) {
    EXPECT_EQ(frame_attr(f, r, 40), 0x0F) << r;
    EXPECT_EQ(frame_span(f, r, 80, 80), "u") << "column 80 keeps the user's character";
    EXPECT_EQ(frame_attr(f, r, 80), 0x1E);
  }
  EXPECT_EQ(frame_span(f, 12, 1, 79), std::string(79, ' ')) << "the bottom strip of the shadow is cleared";
  EXPECT_EQ(frame_span(f, 14, 1, 71), "Enter your message below (maximum of 72 characters - no commas allowed)");
  EXPECT_EQ(frame_span(f, 15, 1, 3), ":  ");
  EXPECT_EQ(f.cursor_row, 15);
  EXPECT_EQ(f.cursor_column, 3);
  EXPECT_EQ(f.cursor, platform::CursorShape::Underline);
  // The message keeps the case it was typed in.
  EXPECT_NE(saver_row_with(cp437("│ My message │")), "");
}

TEST_F(TitleScreenTest, TypingShowsInYellowOnBlack) {
  // Enter comes a second after the letters, so the program has to wait between them and frame 1
  // shows the answer half typed. With all keys at one time there would be no such frame.
  fake.add_text("ab", kSecond);
  fake.add_character(13, 2 * kSecond);
  fake.add_character('k', 20 * kSecond);
  ASSERT_EQ(AppRunTest::run({}), 0);
  const auto& typed = fake.frames[1];
  EXPECT_EQ(frame_span(typed, 15, 1, 4), ": ab");
  EXPECT_EQ(frame_attr(typed, 15, 3), 0x0E);
  EXPECT_EQ(frame_attr(typed, 15, 1), 0x0E) << "the prompt too is written in the typing colour";
}

TEST_F(TitleScreenTest, MonochromeTitleScreen) {
  EXPECT_EQ(run({"/m"}, "\r"), 0);
  const auto& f = prompt_frame();
  EXPECT_EQ(frame_attr(f, 5, 25), 0x0F) << "white frame on black";
  // Black blocks on grey (0x70) look black, since a full block hides its background.
  EXPECT_EQ(frame_attr(f, 6, 30), 0x70) << "black blocks";
  EXPECT_EQ(frame_span(f, 7, 30, 50), "Memoban Away Notifier");
  // Drawing the panel's shadow leaves attribute 7 current, and the title is written in it.
  EXPECT_EQ(frame_attr(f, 7, 30), 0x07) << "the title in the grey the shadow left";
  EXPECT_EQ(frame_attr(f, 9, 29), 0x07);
  EXPECT_NE(saver_row_with(cp437(" I'm away from my desk...Be back soon! ")), "")
      << "an empty answer takes the default message";
}

TEST_F(TitleScreenTest, CommandLineRoads) {
  struct Case {
    // The program's arguments; the typed answer is scripted for every case, even where no prompt
    // should appear. There the first typed key simply ends the saver after its first box.
    std::vector<std::string> arguments;
    bool prompt, monochrome;
    std::string shown;  // the text inside the saver's box
  };
  const Case cases[] = {
      {{"/m"}, true, true, "typed"},
      {{"/M", "word"}, true, true, "typed"},
      {{"M"}, true, true, "typed"},
      {{"/"}, true, true, "typed"},
      {{"\\"}, true, true, "typed"},
      {{"\\Mabc"}, true, true, "typed"},
      {{}, true, false, "typed"},
      {{"   "}, true, false, "typed"},
      {{"two", "words"}, false, false, "TWO WORDS"},
      {{"mix", "Of"}, false, false, "MIX OF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    FakePlatform run_fake = app_testing::noon_fake();
    run_fake.add_text("typed\r", kSecond);
    run_fake.add_character('k', 20 * kSecond);
    ASSERT_EQ(app_testing::run_program(run_fake, c.arguments), 0);
    const auto& first = run_fake.frames.front();
    // Without a prompt the first frame is already a saver box, so the start of the prompt text on
    // row 14 tells the two roads apart.
    bool prompted = frame_span(first, 14, 1, 5) == "Enter";
    EXPECT_EQ(prompted, c.prompt);
    // The panel's frame colour can be read only if the panel was drawn, so monochrome is not
    // checked for the cases that go straight to the saver.
    if (prompted) {
      EXPECT_EQ(frame_attr(first, 5, 25), c.monochrome ? 0x0F : 0x4E);
    }
    // The blanks around the text match the box's padding, whichever frame style was drawn. A word
    // after the monochrome switch is dropped in favour of the typed answer.
    EXPECT_NE(shown_row_with(run_fake, " " + c.shown + " "), "");
  }
}

TEST_F(TitleScreenTest, BlanksOnlyGiveTheDefaultMessage) {
  // Blanks outside quotes do not count as an answer, so this behaves like a bare Enter.
  EXPECT_EQ(run({}, "    \r"), 0);
  EXPECT_NE(saver_row_with(" I'm away from my desk...Be back soon! "), "");
}

// Quotes keep the blanks of a typed answer; the saver shows it without them.
TEST_F(TitleScreenTest, AQuotedAnswerIsShownTrimmedAtBothEnds) {
  // The blanks stand before, after and on both sides of the words; the frame characters in the
  // expected text leave room for just one blank each side.
  for (const char* typed : {"\"   back soon\"\r", "\"back soon   \"\r", "\"  back soon  \"\r"}) {
    SCOPED_TRACE(typed);
    FakePlatform run_fake = app_testing::noon_fake();
    run_fake.add_text(typed, kSecond);
    run_fake.add_character('k', 20 * kSecond);
    ASSERT_EQ(app_testing::run_program(run_fake, {}), 0);
    EXPECT_NE(shown_row_with(run_fake, cp437("│ back soon │")), "");
  }
}

TEST_F(TitleScreenTest, ACommaIsRefusedAndAQuotedLineAccepted) {
  // Added first but due at 2 seconds, after the line that run() scripts for 1 second: the arrival
  // times decide the order, not the order of the calls.
  fake.add_text("\"Hello, world\"\r", 2 * kSecond);
  EXPECT_EQ(run({}, "Hello, world\r"), 0);
  // The prompt asked again, waiting for the second line.
  const auto& answered = fake.frames[1];
  // Makes sure this is the frame between the two answers before its rows are read.
  ASSERT_EQ(answered.at, kSecond);
  EXPECT_EQ(frame_span(answered, 15, 1, 14), ": Hello, world");
  EXPECT_EQ(frame_span(answered, 16, 1, 1), " ") << "a row left as it was";
  EXPECT_EQ(frame_span(answered, 17, 1, 15), "Redo from start");
  EXPECT_EQ(frame_span(answered, 18, 1, 2), ": ");
  EXPECT_NE(saver_row_with(cp437("│ Hello, world │")), "");
}

TEST_F(TitleScreenTest, CtrlCAtThePromptEndsWithTheBreakReport) {
  fake.add_text("abc", kSecond);
  fake.add_character(3, kSecond);
  // After the break report the program waits for a key, and this one lets it end.
  fake.add_character('z', 5 * kSecond);
  ASSERT_EQ(AppRunTest::run({}), 0);
  // The report follows the typed letters on the same row; nothing moves to a new line first.
  EXPECT_EQ(fake.shown_row(15).substr(0, 12), ": abc*Break*");
  EXPECT_EQ(fake.shown_row(16).substr(0, 31), "Hit any key to return to system");
  EXPECT_TRUE(fake.closed_changed);
}

}  // namespace
