// Storing, dividing, converting to integers, rounding down and comparing.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/numbers.h"
#include "tests/console/call_site.h"
#include "tests/support/console/console_fixture.h"

namespace {

using namespace console;
using testing_support::error_raised;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// StoreNumber's limit lies half a step above this value: a double that rounds to it is stored, one
// that rounds to 2^128 is an overflow.
constexpr float kLargestSingle = std::numeric_limits<float>::max();

class NumbersTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(fake); }
  platform::FakePlatform fake;
};

// A tie goes to the neighbour whose last significand bit is 0: 1 + 2^-24 lies midway between 1 and
// 1 + 2^-23 and falls to 1, while 1 + 3 * 2^-24 lies midway between 1 + 2^-23 and 1 + 2^-22 and
// rises to the latter.
TEST_F(NumbersTest, StoreRoundsToNearestSingleTiesToEven) {
  const struct {
    double value;
    float want;
  } cases[] = {
      {1.0, 1.0f},
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {1 + 0x1p-24, 1.0f},                    // halfway: to the even significand below
      {1 + 3 * 0x1p-24, 1 + 0x1p-22f},        // halfway: to the even significand above
      {1 + 0x1p-24 + 0x1p-50, 1 + 0x1p-23f},  // just past halfway
      {16777217.0, 16777216.0f},
      {kLargestSingle, kLargestSingle},
      {0x1.fffffefffffffp127, kLargestSingle},  // just below the overflow point
      {-0x1.fffffefffffffp127, -kLargestSingle},
      {1e-50, 0.0f},                            // too small: zero, no error
      {0x1p-150, 0.0f},                         // halfway to the smallest: to zero
      {0x1.8p-150, std::numeric_limits<float>::denorm_min()},
      {0x1p-140, 0x1p-140f},                    // subnormal, exact
  };
  for (const auto& c : cases) EXPECT_EQ(StoreNumber(c.value), c.want) << std::hexfloat << c.value;
  // The sign needs its own check because -0.0f == 0.0f, so the table could not tell a lost sign on
  // underflow.
  EXPECT_TRUE(std::signbit(StoreNumber(-1e-50)));
}

TEST_F(NumbersTest, StoreBeyondTheSingleRangeIsOverflow) {
  // 0x1.ffffffp127 is exactly halfway between the largest single and 2^128. The tie goes to 2^128,
  // so it overflows, while the next double below it is still stored in the test above.
  for (double value : {0x1.ffffffp127, -0x1.ffffffp127, 0x1p128, 1e39, -1e39,
                       std::numeric_limits<double>::max(), kInfinity, -kInfinity, kNaN}) {
    EXPECT_EQ(error_raised([value] { StoreNumber(value); }), kOverflow) << std::hexfloat << value;
  }
}

// A zero divisor of either sign is a division by zero unless the dividend is zero too. 0/0 has no
// value and counts as an overflow, like any NaN or infinite quotient here.
TEST_F(NumbersTest, Divide) {
  EXPECT_EQ(DivideNumbers(6, 3), 2);
  EXPECT_EQ(DivideNumbers(1, 3), 1.0 / 3);
  // IEEE division gives -0.0 here, which compares equal to 0.
  EXPECT_EQ(DivideNumbers(0, -5), 0);
  EXPECT_EQ(DivideNumbers(1e-308, 1e308), 0);  // underflow is no error
  EXPECT_EQ(error_raised([] { DivideNumbers(1, 0); }), kDivisionByZero);
  EXPECT_EQ(error_raised([] { DivideNumbers(-7, -0.0); }), kDivisionByZero);
  EXPECT_EQ(error_raised([] { DivideNumbers(0, 0); }), kOverflow);
  EXPECT_EQ(error_raised([] { DivideNumbers(-0.0, 0); }), kOverflow);
  EXPECT_EQ(error_raised([] { DivideNumbers(1e308, 1e-308); }), kOverflow);
  EXPECT_EQ(error_raised([] { DivideNumbers(kNaN, 1); }), kOverflow);
  EXPECT_EQ(error_raised([] { DivideNumbers(kInfinity, kInfinity); }), kOverflow);
}

TEST_F(NumbersTest, ToIntegerNearestTiesToEvenThenRangeTest) {
  const struct {
    double x;
    int16_t want;
  } cases[] = {
      {2.5, 2},       {3.5, 4},        {-2.5, -2},          {-0.4, 0},        {0.5, 0},
      {1.5, 2},       {-0.5, 0},       {-1.5, -2},          {2.7, 3},         {-2.7, -3},
      {32767.4, 32767}, {-32768.5, -32768}, {-32768.4, -32768}, {0.49999999999999994, 0}, {-0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInteger(c.x), c.want) << c.x;
  for (double x : {32767.5, 32768.0, -32769.0, -32768.6, 1e10, 4503599627370497.0, kInfinity, -kInfinity, kNaN}) {
    EXPECT_EQ(error_raised([x] { ToInteger(x); }), kOverflow) << x;
  }
}

// The limits are as lopsided as for 16 bits: -2147483648.5 ties to the even -2147483648 and fits,
// but 2147483647.5 ties to 2147483648, one past the maximum.
TEST_F(NumbersTest, ToLongIntegerNearestTiesToEvenThenRangeTest) {
  const struct {
    double x;
    int32_t want;
  } cases[] = {
      {-1, -1},
      {2147483647.4, 2147483647},
      {-2147483648.5, -2147483648},
      {1073741824.5, 1073741824},
      {1073741825.5, 1073741826},
      {32767.5, 32768},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLongInteger(c.x), c.want) << c.x;
  for (double x : {2147483648.0, 2147483647.5, -2147483649.0, -2147483648.6, kInfinity, kNaN}) {
    EXPECT_EQ(error_raised([x] { ToLongInteger(x); }), kOverflow) << x;
  }
}

// A conversion that followed the host's mode would fail here: rounding upward turns 2.5 into 3,
// and rounding downward turns 2.6 into 2.
TEST_F(NumbersTest, ConversionIgnoresTheHostRoundingMode) {
  const int saved = std::fegetround();
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    EXPECT_EQ(ToInteger(2.5), 2);
    EXPECT_EQ(ToInteger(-3.5), -4);
    EXPECT_EQ(ToInteger(2.6), 3);
    EXPECT_EQ(ToLongInteger(-2.4), -2);
  }
  // The mode belongs to the thread and outlives the test, so it has to be put back for the tests
  // that run after this one.
  std::fesetround(saved);
}

TEST_F(NumbersTest, ErrorsNameTheCallersLine) {
  // Each __LINE__ must stay on the same line as its call, because that pair is what gets compared.
  call_site::expect_errors_name_their_lines({
      {__LINE__, [] { ToInteger(40000); }},
      {__LINE__, [] { ToLongInteger(1e10); }},
      {__LINE__, [] { StoreNumber(1e40); }},
      {__LINE__, [] { DivideNumbers(1, 0); }},
  }, __FILE__);
}

// A double has 53 significand bits, so each 32-bit integer converts without rounding.
TEST_F(NumbersTest, ToNumberIsExact) {
  EXPECT_EQ(ToNumber(std::numeric_limits<int32_t>::max()), 2147483647.0);
  EXPECT_EQ(ToNumber(std::numeric_limits<int32_t>::min()), -2147483648.0);
  EXPECT_EQ(ToNumber(-1), -1.0);
}

// Floor goes down, not towards zero, so -0.5 gives -1. The result stays a double, which lets 1e300
// through although no integer type could hold it.
TEST_F(NumbersTest, FloorStaysANumber) {
  const struct {
    double x;
    double want;
  } cases[] = {{2.7, 2}, {2, 2}, {-0.5, -1}, {-2, -2}, {20.99999, 20}, {1e300, 1e300}, {-1e300, -1e300}, {0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(Floor(c.x), c.want) << c.x;
}

// Floor(fraction × 21 + 1) over every 24-bit generator state s, whose
// fraction is s / 2^24: always 1 to 21, and 21 from state 15978301 on.
TEST_F(NumbersTest, FloorOfEveryRandomFractionTimes21) {
  // Counting misses keeps a broken Floor from printing millions of failures.
  int outside = 0, misplaced_21 = 0;
  for (uint32_t s = 0; s < (1u << 24); ++s) {
    // The result reaches 21 once s * 21 / 2^24 is at least 20, that is from s = 335544320 / 21 =
    // 15978300.95, rounded up to 15978301. The largest s gives just under 22, so 22 is not
    // reached.
    const double drawn = Floor(s / 16777216.0 * 21 + 1);
    if (drawn < 1 || drawn > 21) ++outside;
    if ((drawn == 21) != (s >= 15978301)) ++misplaced_21;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(misplaced_21, 0);
}

// Values one bit apart must differ, down to the smallest subnormal against zero, while the two
// zeros must be equal.
TEST_F(NumbersTest, CompareExactValues) {
  const struct {
    double a;
    double b;
    std::strong_ordering want;
  } cases[] = {
      {0.0, -0.0, std::strong_ordering::equal},
      {1, 2, std::strong_ordering::less},
      {2, 1, std::strong_ordering::greater},
      {-1, 1, std::strong_ordering::less},
      {0x1p-1074, 0, std::strong_ordering::greater},
      {1 + 0x1p-52, 1, std::strong_ordering::greater},
      {0.1f, 0.1, std::strong_ordering::greater},  // no tolerance: the single is a little larger
      {7, 7, std::strong_ordering::equal},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareNumbers(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

}  // namespace
