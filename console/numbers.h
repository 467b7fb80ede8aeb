// Numbers: single-precision values, integer conversion, rounding down and
// comparison. Expressions are evaluated in double precision (exact for every
// expression of the logic) and rounded to single precision when stored.
#pragma once

#include <compare>
#include <cstdint>
#include <source_location>

namespace console {

// Every numeric variable and constant of the logic.
using Number = float;

// Rounds an expression's value to single precision for storing, to nearest
// with ties to even; error 6 when it lies beyond the single-precision range.
Number StoreNumber(double value, std::source_location where = std::source_location::current());

// a / b: error 11 for a division by zero, error 6 for 0 / 0 or a result out of range.
double DivideNumbers(double a, double b, std::source_location where = std::source_location::current());

// The exact value of an integer.
double ToNumber(int32_t i);

// x to the nearest integer, ties to even; error 6 outside the result's range.
int16_t ToInteger(double x, std::source_location where = std::source_location::current());
int32_t ToLongInteger(double x, std::source_location where = std::source_location::current());

// The greatest whole number not above x.
double Floor(double x);

// The order of a against b, exact, +0 equal to -0.
std::strong_ordering CompareNumbers(double a, double b);

}  // namespace console
