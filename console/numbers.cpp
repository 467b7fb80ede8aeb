#include "console/numbers.h"

#include <cmath>
#include <limits>

#include "console/errors.h"

namespace console {
namespace {

constexpr double kLargestSingle = std::numeric_limits<float>::max();
// Halfway between the largest single and 2^128: from here on a value rounds
// to infinity (the tie goes to the even significand, which is 2^128's).
constexpr double kSingleOverflow = 0x1.ffffffp127;

// x to the nearest whole number, ties to even, whatever the host's current
// rounding mode. x is finite.
double numbers_round_even(double x) {
  const double below = std::floor(x);
  // Exact: a finite double minus its floor is representable.
  const double fraction = x - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // Halving is exact, so an even whole number's half is whole.
  const double half = below / 2;
  return std::floor(half) == half ? below : below + 1;
}

// The rounded integer of x when it lies in [lowest, highest]; error 6 when
// it does not, and for an infinity or a NaN.
double numbers_round_in_range(double x, double lowest, double highest, std::source_location where) {
  if (!std::isfinite(x)) RaiseError(kOverflow, where);
  const double rounded = numbers_round_even(x);
  if (rounded < lowest || rounded > highest) RaiseError(kOverflow, where);
  return rounded;
}

}  // namespace

// Refuses what would round to an infinity, before converting.
Number StoreNumber(double value, std::source_location where) {
  if (std::isnan(value) || std::fabs(value) >= kSingleOverflow) RaiseError(kOverflow, where);
  // Between the largest single and the overflow point the value rounds down
  // to the largest single; converting it directly would be undefined.
  if (value > kLargestSingle) return std::numeric_limits<float>::max();
  if (value < -kLargestSingle) return std::numeric_limits<float>::lowest();
  return static_cast<Number>(value);
}

// 0 / 0 is an invalid operation (error 6), any other x / 0 error 11.
double DivideNumbers(double a, double b, std::source_location where) {
  if (std::isnan(a) || std::isnan(b)) RaiseError(kOverflow, where);
  if (b == 0) RaiseError(a == 0 ? kOverflow : kDivisionByZero, where);
  const double quotient = a / b;
  if (!std::isfinite(quotient)) RaiseError(kOverflow, where);
  return quotient;
}

// Every 32-bit integer is exact in double precision.
double ToNumber(int32_t i) { return static_cast<double>(i); }

// The range test follows the rounding: 32767.5 fails, -32768.5 does not.
int16_t ToInteger(double x, std::source_location where) {
  return static_cast<int16_t>(numbers_round_in_range(x, std::numeric_limits<int16_t>::min(),
                                                     std::numeric_limits<int16_t>::max(), where));
}

// As ToInteger, over the signed 32-bit range.
int32_t ToLongInteger(double x, std::source_location where) {
  return static_cast<int32_t>(numbers_round_in_range(x, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max(), where));
}

// Whole values, infinities included, come back unchanged.
double Floor(double x) { return std::floor(x); }

// Exact, with no tolerance.
std::strong_ordering CompareNumbers(double a, double b) {
  // No number is ever NaN (storing and dividing refuse one), so every pair
  // is ordered; +0 and -0 compare equal under IEEE rules.
  if (a < b) return std::strong_ordering::less;
  if (a > b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace console
