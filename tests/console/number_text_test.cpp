// NumberText against an independent reference: the host's printf writes the
// exact decimal expansion of a float (120 digits are more than any float
// has), and the reference cuts and rounds that digit string itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/number_text.h"
#include "console/strings.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::DecimalText;
using console::NumberText;
using testing_support::error_raised;

// |x| as printf writes it exactly: the significant digits without trailing
// zeros and the power of ten of the first one ("1.5e+00" -> "15", 0).
struct ReferenceDigits {
  std::string digits;
  int first_power = 0;
};

ReferenceDigits reference_exact(float x) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.120e", std::fabs(static_cast<double>(x)));
  const std::string text = buffer;
  const size_t e = text.find('e');
  ReferenceDigits result{text.substr(0, 1) + text.substr(2, e - 2), std::atoi(text.c_str() + e + 1)};
  result.digits.erase(result.digits.find_last_not_of('0') + 1);
  return result;
}

// The 7 significant digits as an integer 1000000-9999999 and the power of
// ten of the first, rounded up in magnitude on an 8th digit of 5 or more.
std::pair<long, int> reference_seven_digits(const ReferenceDigits& exact) {
  std::string padded = exact.digits;
  padded.resize(std::max<size_t>(padded.size(), 8), '0');
  long seven = std::stol(padded.substr(0, 7));
  int first_power = exact.first_power;
  if (padded[7] >= '5') ++seven;
  if (seven == 10'000'000) {
    seven = 1'000'000;
    ++first_power;
  }
  return {seven, first_power};
}

// The whole text, laid out from the power of the first digit.
std::string reference_text(float x) {
  if (x == 0) return " 0";
  const auto [seven, first_power] = reference_seven_digits(reference_exact(x));
  std::string digits = std::to_string(seven);
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  const int last_power = first_power - n + 1;
  std::string body;
  if (std::abs(last_power) <= 7 && last_power + n <= 7) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // `"literal" + std::string`.
    if (first_power < 0) body.append(".").append(static_cast<size_t>(-first_power - 1), '0').append(digits);
    else if (last_power >= 0) body = digits + std::string(static_cast<size_t>(last_power), '0');
    else body = digits.substr(0, static_cast<size_t>(first_power + 1)) + "." + digits.substr(static_cast<size_t>(first_power + 1));
  } else {
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", first_power < 0 ? '-' : '+', std::abs(first_power));
    body = digits.substr(0, 1);
    if (n > 1) body.append(".").append(digits, 1);
    body += exponent;
  }
  return std::string(1, std::signbit(x) ? '-' : ' ') + body;
}

class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override { console::ResetConsole(fake); }
  platform::FakePlatform fake;
};

TEST_F(NumberTextTest, WritesTheDocumentedExamples) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1, " 1"},
      {2, " 2"},
      {12, " 12"},
      {-1, "-1"},
      {0, " 0"},
      {1.5f, " 1.5"},
      {0.5f, " .5"},
      {0.001234f, " .001234"},
      {100, " 100"},
      {1000000, " 1000000"},
      {10000000, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.01234567f, " 1.234567E-02"},
      {-0.25f, "-.25"},
      {123456.7f, " 123456.7"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      // A run of 9s carries into the digit before it.
      {std::nextafter(2.0f, 0.0f), " 2"},
      {999999.96875f, " 1000000"},
      {999999.9375f, " 999999.9"},
      // Negative zero is zero; the sign shows only on a negative value.
      {-0.0f, " 0"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::lowest(), "-3.402823E+38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {16777216, " 1.677722E+07"},
      {9999999, " 9999999"},
      {0.1f, " .1"},
      {-1234.5f, "-1234.5"},
      {1e-10f, " 1E-10"},
      {1e38f, " 1E+38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value).view(), c.text) << "value " << c.value;
    EXPECT_EQ(reference_text(c.value), c.text) << "reference for " << c.value;
  }
}

TEST_F(NumberTextTest, TrimmedTextsOfSmallWholeNumbers) {
  EXPECT_EQ(console::TrimLeft(NumberText(1)), "1");
  EXPECT_EQ(console::TrimLeft(NumberText(12)), "12");
  EXPECT_EQ(console::TrimLeft(NumberText(-1)), "-1");
}

TEST_F(NumberTextTest, RefusesInfinitiesAndNaNAtTheCallSite) {
  EXPECT_EQ(error_raised([] { NumberText(std::numeric_limits<float>::infinity()); }), console::kOverflow);
  EXPECT_EQ(error_raised([] { NumberText(-std::numeric_limits<float>::infinity()); }), console::kOverflow);
  EXPECT_EQ(error_raised([] { NumberText(std::numeric_limits<float>::quiet_NaN()); }), console::kOverflow);
  // The report names the caller's line, not one inside the string layer.
  const unsigned call_line = __LINE__ + 2;
  try {
    NumberText(std::numeric_limits<float>::infinity());
    ADD_FAILURE() << "no error raised";
  } catch (const console::RunTimeError& error) {
    EXPECT_EQ(error.where.line(), call_line);
  }
}

TEST_F(NumberTextTest, IsANewValueInTheStore) {
  console::SetTextStoreCapacity(console::TextStoreStatus().used + 1);
  EXPECT_EQ(error_raised([] { NumberText(12); }), console::kOutOfStringSpace);
  console::SetTextStoreCapacity(console::TextStoreStatus().used + 3);
  EXPECT_EQ(NumberText(12), " 12");
}

TEST_F(NumberTextTest, ExactDigitsMatchPrintfOnEveryBinade) {
  // The largest, the smallest and one odd significand of every exponent.
  for (uint32_t exponent = 0; exponent < 0xFF; ++exponent) {
    for (uint32_t fraction : {0x000000u, 0x000001u, 0x7FFFFFu, 0x2AAAABu}) {
      const float x = std::bit_cast<float>(exponent << 23 | fraction);
      if (x == 0) continue;
      const console::DecimalValue exact = console::ExactDecimal(x);
      const ReferenceDigits reference = reference_exact(x);
      std::string digits = exact.digits;
      digits.erase(digits.find_last_not_of('0') + 1);
      EXPECT_EQ(digits, reference.digits) << std::hexfloat << x;
      EXPECT_EQ(exact.power + static_cast<int>(exact.digits.size()) - 1, reference.first_power) << std::hexfloat << x;
    }
  }
}

// The floats on either side of the decimal numbers whose 8th significant
// digit is a 5 followed by zeros: where cutting and rounding are easiest to
// get wrong (printf-style rounding, double rounding, lost carries).
std::vector<float> floats_near_rounding_points(std::mt19937& random) {
  std::vector<float> values;
  std::uniform_int_distribution<long> prefix(1'000'000, 9'999'999);
  for (int power = -45; power <= 38; ++power) {
    for (int i = 0; i < 200; ++i) {
      const long seven = i == 0 ? 9'999'999 : prefix(random);
      const std::string text = std::to_string(seven) + "5e" + std::to_string(power - 7);
      const float nearest = std::strtof(text.c_str(), nullptr);
      if (!std::isfinite(nearest) || nearest == 0) continue;
      for (float x : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, HUGE_VALF)}) values.push_back(x);
    }
  }
  return values;
}

TEST_F(NumberTextTest, AgreesWithTheReferenceNearRoundingPoints) {
  std::mt19937 random(20240601);
  int mismatches = 0;
  for (float x : floats_near_rounding_points(random)) {
    if (!std::isfinite(x)) continue;
    for (float signed_x : {x, -x}) {
      const std::string expected = reference_text(signed_x);
      if (DecimalText(signed_x) != expected && ++mismatches <= 10) {
        ADD_FAILURE() << std::hexfloat << signed_x << ": got " << *DecimalText(signed_x) << ", want " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(NumberTextTest, AgreesWithTheReferenceOnRandomBitPatterns) {
  std::mt19937 random(7);
  int mismatches = 0;
  for (int i = 0; i < 300'000; ++i) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (!std::isfinite(x)) continue;
    const std::string expected = reference_text(x);
    if (DecimalText(x) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << x << ": got " << *DecimalText(x) << ", want " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Checks every bit pattern from `first` up to `last` (exclusive) in steps of
// `stride`, both signs; returns the count of disagreements, the first few
// written to `report`.
uint64_t sweep_patterns(uint32_t first, uint32_t last, uint32_t stride, std::string& report) {
  uint64_t mismatches = 0;
  for (uint32_t bits = first; bits < last; bits += stride) {
    const float x = std::bit_cast<float>(bits);
    const std::string expected = reference_text(x);
    const std::string negative = bits == 0 ? expected : std::string(1, '-').append(expected, 1);
    for (const auto& [value, want] : {std::pair{x, expected}, std::pair{-x, negative}}) {
      if (DecimalText(value) == want) continue;
      if (++mismatches <= 5) report += std::to_string(bits) + ": got " + *DecimalText(value) + ", want " + want + "\n";
    }
  }
  return mismatches;
}

// Every finite float, both signs, on all cores. Slow (minutes even in a
// release build), so it is left out of the default run; run it with
//   console_tests --gtest_also_run_disabled_tests --gtest_filter='*EveryFinite*'
TEST_F(NumberTextTest, DISABLED_AgreesWithTheReferenceOnEveryFiniteFloat) {
  const uint32_t end = 0x7F800000;  // the first non-finite positive pattern
  const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<uint64_t> mismatches(threads);
  std::vector<std::string> reports(threads);
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] { mismatches[t] = sweep_patterns(t, end, threads, reports[t]); });
  }
  for (auto& worker : workers) worker.join();
  for (uint32_t t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0u) << reports[t];
}

}  // namespace
