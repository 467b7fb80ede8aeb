#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace console {
namespace {

// A non-negative integer in base 10^9, least significant limb first. The
// largest one needed, 2^24 × 5^149, has 112 decimal digits: 13 limbs.
struct DecimalLimbs {
  static constexpr uint32_t kBase = 1'000'000'000;
  std::array<uint32_t, 14> limbs{};
  size_t count = 1;
};

// limbs × factor, for a factor below 2^32 (each step stays below 2^62).
void digits_multiply(DecimalLimbs& value, uint32_t factor) {
  uint64_t carry = 0;
  for (size_t i = 0; i < value.count; ++i) {
    const uint64_t product = uint64_t{value.limbs[i]} * factor + carry;
    value.limbs[i] = static_cast<uint32_t>(product % DecimalLimbs::kBase);
    carry = product / DecimalLimbs::kBase;
  }
  while (carry != 0) {
    value.limbs[value.count++] = static_cast<uint32_t>(carry % DecimalLimbs::kBase);
    carry /= DecimalLimbs::kBase;
  }
}

// value × base^exponent, in factors that fit digits_multiply.
void digits_multiply_power(DecimalLimbs& value, uint32_t base, int exponent, uint32_t largest_factor,
                           int largest_exponent) {
  for (; exponent >= largest_exponent; exponent -= largest_exponent) digits_multiply(value, largest_factor);
  uint32_t rest = 1;
  for (; exponent > 0; --exponent) rest *= base;
  digits_multiply(value, rest);
}

// The decimal digits of value, most significant first, no leading zeros.
std::string digits_text(const DecimalLimbs& value) {
  std::string text = std::to_string(value.limbs[value.count - 1]);
  for (size_t i = value.count - 1; i-- > 0;) {
    const std::string limb = std::to_string(value.limbs[i]);
    text.append(9 - limb.size(), '0').append(limb);
  }
  return text;
}

// Adds one unit in the last place of a run of digits; a carry out of the
// first digit (9999999 + 1) gives 1000000 one power of ten higher.
void digits_increment(std::string& digits, int& power) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits[0] = '1';
  ++power;
}

// Plain decimal digits of a value 0 to 99, at least two of them.
std::string text_two_digits(int value) {
  std::string text;
  if (value < 10) text.push_back('0');
  text += std::to_string(value);
  return text;
}

// The digits in fixed notation: no exponent, no leading "0" before a point.
std::string text_fixed_notation(const RoundedDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  if (d.power >= 0) return d.digits + std::string(static_cast<size_t>(d.power), '0');
  const int whole = d.power + n;  // digits before the point
  if (whole > 0) {
    return d.digits.substr(0, static_cast<size_t>(whole)) + "." + d.digits.substr(static_cast<size_t>(whole));
  }
  // Appended to a named string rather than `"." + ...`: GCC 12 at -O3 warns
  // falsely (-Wrestrict) on a literal added to a temporary string.
  std::string text = ".";
  text.append(static_cast<size_t>(-whole), '0');
  return text + d.digits;
}

// The digits in exponent notation: "d.ddddddE+xx".
std::string text_exponent_notation(const RoundedDigits& d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text.append(".").append(d.digits, 1);
  const int exponent = d.power + static_cast<int>(d.digits.size()) - 1;
  text += exponent < 0 ? "E-" : "E+";
  return text + text_two_digits(exponent < 0 ? -exponent : exponent);
}

// Fixed notation while the value has no more than 7 places either way.
std::string text_magnitude(const RoundedDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  const bool fits = d.power >= -7 && d.power <= 7 && d.power + n <= 7;
  return fits ? text_fixed_notation(d) : text_exponent_notation(d);
}

}  // namespace

// Reads sign, exponent and significand from the bits, then multiplies out.
DecimalValue ExactDecimal(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t biased_exponent = (bits >> 23) & 0xFF;
  DecimalValue result;
  result.negative = (bits >> 31) != 0;
  result.finite = biased_exponent != 0xFF;
  // |x| = significand × 2^binary_power; subnormals have no hidden bit.
  uint32_t significand = biased_exponent == 0 ? (bits & 0x7FFFFF) : ((bits & 0x7FFFFF) | 0x800000);
  int binary_power = biased_exponent == 0 ? -149 : static_cast<int>(biased_exponent) - 150;
  if (!result.finite || significand == 0) return result;
  const int shift = std::min(std::countr_zero(significand), std::max(-binary_power, 0));
  significand >>= shift;
  binary_power += shift;
  DecimalLimbs value;
  value.limbs[0] = significand;
  // m × 2^-k is m × 5^k units of 10^-k: an exact integer either way.
  if (binary_power >= 0) {
    digits_multiply_power(value, 2, binary_power, uint32_t{1} << 30, 30);
  } else {
    digits_multiply_power(value, 5, -binary_power, 1'220'703'125, 13);
    result.power = binary_power;
  }
  result.digits = digits_text(value);
  return result;
}

// Only the 8th digit decides: the digits after it never round it.
RoundedDigits RoundToSevenDigits(const DecimalValue& exact) {
  RoundedDigits rounded{exact.digits, exact.power};
  if (rounded.digits.size() > 7) {
    const bool round_up = rounded.digits[7] >= '5';
    rounded.power += static_cast<int>(rounded.digits.size()) - 7;
    rounded.digits.resize(7);
    if (round_up) digits_increment(rounded.digits, rounded.power);
  }
  while (rounded.digits.size() > 1 && rounded.digits.back() == '0') {
    rounded.digits.pop_back();
    ++rounded.power;
  }
  return rounded;
}

// Sign, then fixed or exponent notation of the rounded digits.
std::optional<std::string> DecimalText(float x) {
  const DecimalValue exact = ExactDecimal(x);
  if (!exact.finite) return std::nullopt;
  // Zero of either sign is " 0": the sign shows only on a negative value.
  if (exact.digits.empty()) return " 0";
  std::string text(1, exact.negative ? '-' : ' ');
  return text + text_magnitude(RoundToSevenDigits(exact));
}

}  // namespace console
