// The decimal text of a single-precision number, without the string store:
// its exact decimal digits, their rounding to 7 significant digits and the
// fixed or exponent notation. Integer arithmetic only: the text must not
// depend on how the host's printf or float formatting rounds.
#pragma once

#include <optional>
#include <string>

namespace console {

// The exact value of a float as decimal digits: |x| = digits × 10^power.
struct DecimalValue {
  bool finite = true;    // false for an infinity or a NaN (digits then empty)
  bool negative = false; // the sign bit, also set for -0
  std::string digits;    // no leading zeros; empty for zero
  int power = 0;         // the power of ten of the last digit
};

// 1 to 7 significant digits without trailing zeros: digits × 10^power.
struct RoundedDigits {
  std::string digits;
  int power = 0;
};

// The exact decimal expansion of x (every finite float has a finite one).
DecimalValue ExactDecimal(float x);

// The digits cut after the 7th significant one, rounded up in magnitude
// when the 8th is 5 or more, trailing zeros dropped. `exact` is non-zero.
RoundedDigits RoundToSevenDigits(const DecimalValue& exact);

// The text NumberText gives for x (" 1", "-.25", " 1E+07"); nothing for an
// infinity or a NaN. Pure, so it may run on any thread.
std::optional<std::string> DecimalText(float x);

}  // namespace console
