/*
 * Runs small main routines through RunProgram on a fake platform and checks the exit status, where
 * the closing report goes and what state the host gets back. Each routine is a lambda without
 * captures turned into a plain function pointer, so values pass between it and its test through
 * globals or statics. A normal end and a break give status 0; errors, internal faults and a failed
 * start give 255. The fake's flags decide the route: a report goes to the screen, to redirected
 * standard output or, when that refuses it, to standard error, and the key prompt appears only
 * with a console on both ends.
 */
#include "console/run_program.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <regex>
#include <stdexcept>
#include <utility>

#include "console/errors.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "console/text_output.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::RunProgram;
using platform::FakePlatform;
using testing_support::page_row;

// Where the last run's report said the error happened.
int g_error_line = 0;

TEST(RunProgramTest, EndProgramEndsWithStatusZeroAndWritesNothing) {
  FakePlatform fake;
  int status = RunProgram(fake, {}, +[] {
    console::SetScreenMode(0, 1, 0, 0);
    console::MoveCursor(24, 1);
    console::EndProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.stdout_bytes, "");
  EXPECT_TRUE(fake.started);
  EXPECT_TRUE(fake.stopped);
  EXPECT_TRUE(fake.closed);
  // Setting the mode and moving the cursor write no cells, so the platform is told that the page
  // is unchanged.
  EXPECT_FALSE(fake.closed_changed);
  EXPECT_EQ(fake.shown_cursor, platform::CursorShape::Underline);
  EXPECT_EQ(fake.shown_cursor_row, 24);
}

// Quotients that each directed rounding mode gets wrong at least one of,
// worked out at run time: they show the rounding the hardware applies now,
// where fegetround() may read another unit's control word than the one the
// program's arithmetic follows.
std::pair<double, double> rounded_quotients() {
  // volatile forces the divisions to happen at run time. To nearest, 1/3 rounds down and 1/10
  // rounds up, so upward rounding changes the first quotient, and downward or towards-zero
  // rounding changes the second.
  volatile double one = 1, three = 3, ten = 10;
  return {one / three, one / ten};
}

// The number rules round to nearest whatever the host's rounding, and the
// host has its own rounding and exception flags back after the run, on
// every road out of it.
TEST(RunProgramTest, TheRunRoundsToNearestAndGivesTheHostItsRoundingBack) {
  struct Road {
    const char* name;
    void (*main_routine)();
    bool start_fails;
    int status;
  };
  // The routine passed to RunProgram cannot capture, so its results and the road to take go
  // through these statics.
  static float stored_up, stored_down;
  static void (*road_main)() = nullptr;
  const Road roads[] = {
      {"the end", +[] { console::EndProgram(); }, false, 0},
      {"an error", +[] { console::RaiseError(5); }, false, 255},
      {"an internal fault", +[] { throw std::runtime_error("planted"); }, false, 255},
      {"a failed start", +[] {}, true, 255},
  };
  const int saved = std::fegetround();
  for (const Road& road : roads) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      SCOPED_TRACE(testing::Message() << road.name << ", mode " << mode);
      std::fesetround(mode);
      // Taken after the mode is set and before the flags are cleared, because these divisions are
      // inexact and would raise a flag themselves.
      const std::pair<double, double> host_quotients = rounded_quotients();
      std::feclearexcept(FE_ALL_EXCEPT);
      FakePlatform fake;
      fake.stdout_console = false;  // an error's report waits for no key
      fake.start_fails = road.start_fails;
      // Cleared for each run, so that values left by an earlier run cannot satisfy the checks
      // below.
      stored_up = stored_down = 0;
      road_main = road.main_routine;
      EXPECT_EQ(RunProgram(fake, {}, +[] {
                  // The two signs together expose each directed mode. 0.1f lies slightly above 0.1
                  // in magnitude, so downward rounding would spoil the positive value, upward the
                  // negative one, and rounding towards zero both.
                  stored_up = console::StoreNumber(0.1);
                  stored_down = console::StoreNumber(-0.1);
                  road_main();
                }),
                road.status);
      // The flags must be read before rounded_quotients() is called again, since its divisions
      // raise the inexact flag.
      EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << "the run's inexact results leave the host's flags as they were";
      EXPECT_EQ(rounded_quotients(), host_quotients);
      EXPECT_EQ(std::fegetround(), mode);
      // After a failed start the main routine has not run and both values are still 0.
      if (road.start_fails) continue;
      EXPECT_EQ(stored_up, 0.1f);
      EXPECT_EQ(stored_down, -0.1f);
    }
  }
  std::fesetround(saved);
}

TEST(RunProgramTest, ErrorOnTheConsoleShowsTheReportAndWaitsForAKey) {
  FakePlatform fake;
  // With a single page, the copy to page 1 below raises error 5, an illegal function call.
  fake.display = FakePlatform::SinglePageDisplay();
  fake.add_character('z', 10 * FakePlatform::kSecond);
  int status = RunProgram(fake, {}, +[] {
    console::SetScreenMode(0, 1, 0, 0);
    // The line number is taken one line ahead, so this statement must stay directly above the
    // CopyPage call.
    g_error_line = __LINE__ + 1;
    console::CopyPage(0, 1);
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(fake.stdout_bytes, "") << "the report is console text, shown on the screen";
  std::smatch m;
  std::string line = fake.shown_row(2);
  ASSERT_TRUE(std::regex_match(line, m, std::regex("Illegal function call in module MEMOBAN  at address "
                                                   "([0-9A-F]{4}):([0-9A-F]{4}) *")))
      << line;
  EXPECT_EQ(std::stoi(m[2].str(), nullptr, 16), g_error_line);
  EXPECT_EQ(fake.shown_row(3), std::string(80, ' '));
  EXPECT_EQ(fake.shown_row(4).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(fake.now, 10 * FakePlatform::kSecond) << "the program waited for the key";
  EXPECT_TRUE(fake.closed_changed) << "the report stays on the user's screen";
}

// The prompt takes no key in its first 200 ms: a key pressed as the report
// appears (typed on, meant for the program) must not dismiss it unread.
TEST(RunProgramTest, AKeyPressedAsThePromptAppearsDoesNotDismissIt) {
  constexpr int64_t kMs = FakePlatform::kSecond / 1000;
  struct Case {
    int64_t key_at;  // the prompt appears at 0
    bool dismisses;
  };
  // The limit itself still belongs to the deaf period: a key at exactly 200 ms is ignored, and one
  // a nanosecond later dismisses the prompt.
  for (Case c : {Case{1, false}, Case{100 * kMs, false}, Case{200 * kMs, false}, Case{200 * kMs + 1, true},
                 Case{300 * kMs, true}}) {
    SCOPED_TRACE(std::to_string(c.key_at) + " ns");
    FakePlatform fake;
    fake.display = FakePlatform::SinglePageDisplay();
    fake.add_character('k', c.key_at);
    // This late key ends the wait in the cases where the first key is ignored.
    fake.add_character('z', 10 * FakePlatform::kSecond);
    EXPECT_EQ(RunProgram(fake, {}, +[] {
                console::SetScreenMode(0, 1, 0, 0);
                console::CopyPage(0, 1);
              }),
              255);
    EXPECT_EQ(fake.shown_row(4).substr(0, 31), "Hit any key to return to system");
    // The fake clock stops at the key that was accepted, which tells the two keys apart.
    EXPECT_EQ(fake.now, c.dismisses ? c.key_at : 10 * FakePlatform::kSecond);
  }
}

TEST(RunProgramTest, ErrorWithRedirectedOutputGoesToTheFileWithoutPrompt) {
  FakePlatform fake;
  fake.stdout_console = false;
  // Number 200 has no message of its own, so the report falls back to the general text.
  int status = RunProgram(fake, {}, +[] { console::RaiseError(200); });
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(std::regex_match(fake.stdout_bytes,
                               std::regex("\r\nUnprintable error in module MEMOBAN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << fake.stdout_bytes;
  EXPECT_FALSE(fake.closed) << "no console operation ran";
}

// Changes the whole visible page: blue blanks.
void paint_the_screen() {
  // Changing the page matters to the tests that call this: a run that kept its final page would
  // report closed_changed as true, so a false there shows that the user's screen was given back.
  console::SetColor(15, 1);
  console::ClearScreen();
}

// When standard output fails, the report must wait until the platform has stopped. In the first
// case the refused PrintLine is itself the error, and its "Disk full" report cannot go to standard
// output either.
TEST(RunProgramTest, ReportsStandardOutputRefusesGoToStandardErrorAfterTheHandBack) {
  struct Case {
    const char* name;
    void (*main_routine)();
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"an error", +[] {
         paint_the_screen();
         console::PrintLine("help text");
       }, 255, "\r\nDisk full in module MEMOBAN  at address "},
      {"a break", +[] {
         paint_the_screen();
         console::ReportBreak();
       }, 0, "*Break*"},
      {"an internal fault", +[] {
         paint_the_screen();
         throw std::runtime_error("planted");
       }, 255, "memoban: internal error: planted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.stdout_console = false;
    fake.stdout_failure = platform::IoStatus::DiskFull;
    EXPECT_EQ(RunProgram(fake, {}, c.main_routine), c.status);
    EXPECT_TRUE(fake.stderr_bytes.starts_with(c.report)) << fake.stderr_bytes;
    EXPECT_EQ(fake.stderr_before_stop, "") << "written while the program's screen was up, it would be painted over";
    EXPECT_TRUE(fake.closed);
    EXPECT_FALSE(fake.closed_changed) << "the user's own screen comes back, with the report on it";
  }
}

// The counterpart of the test above: standard output accepts the report here, so nothing goes to
// standard error and the painted page stays.
TEST(RunProgramTest, ReportsThatReachStandardOutputKeepTheFinalPage) {
  FakePlatform fake;
  fake.stdout_console = false;
  int status = RunProgram(fake, {}, +[] {
    paint_the_screen();
    console::RaiseError(5);
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(fake.stdout_bytes.find("Illegal function call"), std::string::npos);
  EXPECT_EQ(fake.stderr_bytes, "");
  EXPECT_TRUE(fake.closed_changed);
}

TEST(RunProgramTest, BreakWritesBreakAtTheCursorAndEndsWithStatusZero) {
  FakePlatform fake;
  fake.add_character('q', FakePlatform::kSecond);
  int status = RunProgram(fake, {}, +[] {
    console::MoveCursor(15, 1);
    console::PrintText(": typed");
    console::ReportBreak();
  });
  EXPECT_EQ(status, 0);
  // The break text continues at the cursor, with no line end before it, unlike an error report.
  EXPECT_EQ(fake.shown_row(15).substr(0, 14), ": typed*Break*");
  EXPECT_EQ(fake.shown_row(16).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(fake.shown_cursor_row, 17);
}

// The report scrolls all 25 rows, not just the text window. "bottom" moves from row 25 to 24 and
// then to 23, the report ends on row 24, and "top" leaves the screen.
TEST(RunProgramTest, ConsoleReportOnTheLastRowScrollsTheWholeScreen) {
  FakePlatform fake;
  fake.stdin_console = false;  // no prompt: only the report
  int status = RunProgram(fake, {}, +[] {
    console::MoveCursor(25, 1);
    console::PrintText("bottom");
    console::MoveCursor(1, 1);
    console::PrintText("top");
    console::MoveCursor(25, 1);
    console::RaiseError(6);
  });
  EXPECT_EQ(status, 255);
  // Two line feeds on row 25: before the report line and after it.
  EXPECT_EQ(fake.shown_row(23).substr(0, 6), "bottom") << "row 25 scrolled up with the rest";
  EXPECT_EQ(fake.shown_row(24).substr(0, 8), "Overflow");
  EXPECT_EQ(fake.shown_row(25), std::string(80, ' '));
  EXPECT_NE(fake.shown_row(1).substr(0, 3), "top");
}

TEST(RunProgramTest, StartUpFailureIsReportedAloneAndFails) {
  FakePlatform fake;
  fake.start_fails = true;
  fake.stdout_console = false;
  int status = RunProgram(fake, {}, +[] { FAIL() << "the main routine must not run"; });
  EXPECT_EQ(status, 255);
  // The whole output is compared: this report has no location, no line end and no prompt.
  EXPECT_EQ(fake.stdout_bytes, "Error during run-time initialization");
}

// The messages themselves show in the reports above and in the end-to-end
// tests; the README's example address is pinned in tests/app.
TEST(RunProgramTest, UnlistedNumbersAndTheFormOfLocations) {
  EXPECT_EQ(console::ErrorMessage(1), "Unprintable error");
  EXPECT_EQ(console::ErrorMessage(255), "Unprintable error");
  auto here = std::source_location::current();
  std::string location = console::ErrorLocation(here);
  EXPECT_TRUE(std::regex_match(location, std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
  // The same location must give the same address each time, so that a reported address can be
  // matched to its place in the source.
  EXPECT_EQ(location, console::ErrorLocation(here)) << "stable";
  // A default source_location names no real place, and the half before the colon must already
  // differ from the one for this file.
  EXPECT_NE(location.substr(0, 4), console::ErrorLocation(std::source_location()).substr(0, 4));
}

}  // namespace
