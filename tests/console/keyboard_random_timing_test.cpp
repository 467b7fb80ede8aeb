/*
 * Checks command line text, key polling, the random generator, the time of day and timed pauses
 * against FakePlatform, whose clock is a number that the tests read and set. Keys are scripted
 * first, some with an arrival time; then PollKey or PauseSeconds runs, and the returned string or
 * the virtual time that passed is compared. Console state is shared through state(), so the tests
 * without a fixture call ResetConsole before they use it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "console/keyboard.h"
#include "console/random_timing.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::CommandLineText;
using console::PauseSeconds;
using console::PollKey;
using console::RandomFraction;
using console::SeedRandom;
using console::state;
using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;

constexpr int64_t kSecond = FakePlatform::kSecond;
constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

class KeyboardTest : public testing_support::ConsoleTest {};

TEST_F(KeyboardTest, CommandLineText) {
  struct Case {
    std::vector<std::string> arguments;
    std::string text;
  };
  // Arguments are joined with one blank, leading spaces go but a leading tab stays, trailing
  // spaces stay, and the text ends at a carriage return. Letters become capitals, while byte 0x82
  // comes through as it is.
  const Case cases[] = {
      {{}, ""},
      {{"   "}, ""},
      {{"   /m"}, "/M"},
      {{"   hello,", "World  "}, "HELLO, WORLD  "},
      {{"\tword"}, "\tWORD"},
      {{"caf\x82", "z"}, "CAF\x82 Z"},
      {{"a\rb"}, "A"},
      {{"", "x"}, "X"},  // an empty first argument still gives its separating blank, then skipped
  };
  for (const Case& c : cases) {
    state().run.arguments = c.arguments;
    EXPECT_EQ(CommandLineText().str(), c.text);
  }
}

TEST_F(KeyboardTest, PollKeyGivesEachKindOfEntry) {
  EXPECT_EQ(PollKey().str(), "");
  fake->add_character('a');
  fake->add_extended(0x3B);
  fake->add_key(KeyEntry{KeyKind::Break, 0});
  fake->add_character(3);
  fake->add_key(KeyEntry{KeyKind::NoCharacter, 0});
  fake->add_extended(3);
  EXPECT_EQ(PollKey().str(), "a");
  // The length is given because the literal would otherwise end at its leading zero byte. Zero
  // followed by the code marks an extended key, which keeps extended code 3 apart from character
  // 3.
  EXPECT_EQ(PollKey().str(), std::string("\0\x3b", 2));
  EXPECT_EQ(PollKey().str(), std::string("\0\0", 2));
  EXPECT_EQ(PollKey().str(), "\x03");
  EXPECT_EQ(PollKey().str(), std::string("\0\x03", 2)) << "a press that adds nothing is no entry";
  EXPECT_EQ(PollKey().str(), "");
}

TEST_F(KeyboardTest, PollKeyReadsRedirectedInputAndEndsTheProgramAtItsEnd) {
  state().run.stdin_is_console = false;
  fake->set_stdin(std::string("q\0", 2));
  EXPECT_EQ(PollKey().str(), "q");
  EXPECT_EQ(PollKey().str(), std::string("\0", 1));
  EXPECT_THROW(PollKey(), console::ProgramEnd);
}

// A pipe whose writer lives on is not waited for: with nothing in it the
// poll looks at the terminal's keys, and a byte that comes is taken first.
TEST_F(KeyboardTest, PollKeyDoesNotWaitOnARedirectedInputThatStaysOpen) {
  state().run.stdin_is_console = false;
  fake->set_stdin("p");
  fake->stdin_stays_open = true;
  fake->add_character('t');
  fake->add_character('u');
  EXPECT_EQ(PollKey().str(), "p");
  EXPECT_EQ(PollKey().str(), "t") << "a key on the terminal";
  EXPECT_EQ(PollKey().str(), "u");
  EXPECT_EQ(PollKey().str(), "") << "nothing anywhere: no wait";
}

TEST(RandomTest, GeneratorSequenceAndSeeding) {
  FakePlatform fake;
  console::ResetConsole(fake);
  for (uint32_t expected : {11837123u, 8949370u, 9722709u, 4858052u, 5065847u}) {
    EXPECT_EQ(RandomFraction(), static_cast<float>(expected / 16777216.0));
    EXPECT_EQ(state().random_state, expected);
  }
  console::ResetConsole(fake);
  SeedRandom(0);
  EXPECT_EQ(state().random_state, 0u);
  EXPECT_EQ(RandomFraction(), 12820163 / 16777216.0f);
  console::ResetConsole(fake);
  SeedRandom(1.0);
  EXPECT_EQ(state().random_state, 0x3FF000u);
  console::ResetConsole(fake);
  SeedRandom(43200.5);
  // The double 43200.5 has the high word 0x40E51810; its halves combined by exclusive or, 0x40E5 ^
  // 0x1810, give 0x58F5, which stands above the low 8 bits. For 1.0 the halves 0x3FF0 and 0 give
  // 0x3FF0.
  EXPECT_EQ(state().random_state, 0x58F500u);
  EXPECT_EQ(RandomFraction(), 13418435 / 16777216.0f);
  console::ResetConsole(fake);
  // One draw leaves 11837123, which is 0xB49EC3, so there is a low byte other than zero for the
  // seeding to keep.
  RandomFraction();
  SeedRandom(1.0);
  EXPECT_EQ(state().random_state, 0x3FF0C3u) << "the low 8 bits stay";
}

TEST(RandomTest, FullPeriodVisitsEveryState) {
  FakePlatform fake;
  console::ResetConsole(fake);
  std::vector<bool> seen(1 << 24);
  for (int i = 0; i < (1 << 24); ++i) {
    RandomFraction();
    seen[state().random_state] = true;
  }
  EXPECT_EQ(state().random_state, 327680u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1 << 24);
}

TEST(TimeTest, SecondsSinceMidnightRoundsOnce) {
  struct Case {
    int h, m, s, c;
    float seconds;
  };
  // Floats just below 86400 lie 1/128 apart, so 86399.99 becomes 86399.9921875. Rounding hours,
  // minutes and hundredths one after another could miss the nearest value.
  for (Case c : {Case{0, 0, 0, 0, 0.0f}, Case{12, 0, 0, 50, 43200.5f}, Case{23, 59, 59, 99, 86399.9921875f},
                 Case{0, 0, 1, 10, 1.1f}, Case{10, 30, 15, 37, 37815.37f}}) {
    FakePlatform fake;
    fake.set_time_of_day(c.h, c.m, c.s, c.c);
    console::ResetConsole(fake);
    EXPECT_EQ(console::SecondsSinceMidnight(), c.seconds);
  }
}

TEST(TimeTest, SecondsSinceMidnightIsTheNearestSingleForEveryHundredth) {
  FakePlatform fake;
  console::ResetConsole(fake);
  // Steps of 7 sample the 8,640,000 hundredths of a day; 7 shares no factor with 100, so each
  // fraction from .00 to .99 still comes up.
  for (int64_t n = 0; n < 8640000; n += 7) {
    fake.set_time_of_day(0, 0, 0, 0);
    fake.now = n * (kSecond / 100);
    float got = console::SecondsSinceMidnight();
    long double exact = static_cast<long double>(n) / 100;
    long double error = std::fabs(static_cast<long double>(got) - exact);
    for (float neighbour : {std::nextafter(got, 0.0f), std::nextafter(got, 1e9f)}) {
      ASSERT_LE(error, std::fabs(static_cast<long double>(neighbour) - exact)) << n;
    }
  }
}

class PauseTest : public testing_support::ConsoleTest {
 protected:
  // The virtual time that PauseSeconds(n) took.
  int64_t pause_length(int32_t n) {
    int64_t start = fake->now;
    PauseSeconds(n);
    return fake->now - start;
  }
};

TEST_F(PauseTest, TimeLimitInTicks) {
  struct Case {
    int32_t seconds;
    int64_t ticks;
  };
  // The counts are 18.2 ticks a second, rounded to the nearest: 3 s is 54.6, so 55, and 4 s is
  // 72.8, so 73. The last case tells this rate from the slightly higher one behind kTickNs: 131071
  // * 18.2 is 2385492, while 18.2065 would give about 2386346.
  for (Case c : {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{4, 73}, Case{5, 91}, Case{131071, 2385492}}) {
    EXPECT_NEAR(static_cast<double>(pause_length(c.seconds)), c.ticks * kTickNs, 1.0) << c.seconds;
  }
}

TEST_F(PauseTest, AKeyDuringThePauseEndsItAndStaysForThePoll) {
  fake->add_character('k', fake->now + kSecond);
  fake->add_character('j', fake->now + kSecond + 1);
  EXPECT_EQ(pause_length(4), kSecond);
  EXPECT_EQ(PollKey().str(), "k");
  EXPECT_EQ(fake->presents, 1) << "the screen goes out before the wait";
  // The second key typed during the pause is still waiting.
  fake->now += 5;
  EXPECT_EQ(PollKey().str(), "j");
}

TEST_F(PauseTest, AKeyTypedBeforeThePauseDoesNotShortenIt) {
  fake->add_character('e');
  EXPECT_NEAR(static_cast<double>(pause_length(4)), 73 * kTickNs, 1.0);
  EXPECT_EQ(PollKey().str(), "e");
}

TEST_F(PauseTest, APressThatAddsNothingEndsThePauseAndLeavesNoKey) {
  fake->add_key(KeyEntry{KeyKind::NoCharacter, 0}, fake->now + kSecond / 2);
  EXPECT_EQ(pause_length(4), kSecond / 2);
  EXPECT_EQ(PollKey().str(), "");
}

TEST_F(PauseTest, AHungUpTerminalEndsThePauseAndThePollEndsTheProgram) {
  fake->add_character('k', fake->now + kSecond / 2);
  // The first pause runs from 0 to 0.5 s and ends with 'k', the second from there to the hang-up
  // at 1 s, and the third ends at once.
  fake->hang_up_at = fake->now + kSecond;
  fake->add_character('z', fake->now + 2 * kSecond);  // never arrives
  EXPECT_EQ(pause_length(4), kSecond / 2);
  EXPECT_EQ(PollKey().str(), "k") << "a key from before the hang-up still counts";
  EXPECT_EQ(pause_length(4), kSecond / 2);
  EXPECT_THROW(PollKey(), console::ProgramEnd);
  EXPECT_EQ(pause_length(4), 0) << "no pause waits on a terminal that is gone";
}

TEST_F(PauseTest, NoLimitForZeroNegativeAndHugeCounts) {
  // These counts set no time limit, so a key must be scripted beforehand to end the pause. 131071,
  // one less than the last of them, still has a limit.
  for (int32_t n : {0, -1, 131072}) {
    int64_t hour = 3600 * kSecond;
    fake->add_character('x', fake->now + hour);
    EXPECT_EQ(pause_length(n), hour) << n;
    EXPECT_EQ(PollKey().str(), "x");
  }
}

}  // namespace
