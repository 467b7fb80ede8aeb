// The twelve string operations of the console layer. Each raises its errors
// through RaiseError at the caller's call site, before it has any effect.
#pragma once

#include <compare>
#include <cstdint>
#include <source_location>

#include "console/numbers.h"
#include "console/text.h"

namespace console {

// The number of bytes of s.
int16_t TextLength(const Text& s);

// The first n characters of s; error 5 for n < 0.
Text LeftText(const Text& s, int16_t n, std::source_location where = std::source_location::current());

// 1-based position of the first needle in haystack, 0 when there is none.
int16_t FindText(const Text& haystack, const Text& needle);

// s without its leading (TrimLeft) or trailing (TrimRight) blanks (code 32 only).
Text TrimLeft(const Text& s, std::source_location where = std::source_location::current());
Text TrimRight(const Text& s, std::source_location where = std::source_location::current());

// a followed by b; error 5 when longer than 32767 bytes.
Text JoinText(const Text& a, const Text& b, std::source_location where = std::source_location::current());
// d = a followed by b, computed from the values before the store.
void JoinTextInto(TextVar& d, const Text& a, const Text& b,
                  std::source_location where = std::source_location::current());

// The one-byte string of code; error 5 outside 0-255.
Text CharText(int16_t code, std::source_location where = std::source_location::current());

// n copies of the first byte of s; error 5 for an empty s or n < 0.
Text RepeatText(int16_t n, const Text& s, std::source_location where = std::source_location::current());

// The decimal text of a single-precision number (" 1", "-.25", " 1E+07").
Text NumberText(Number x, std::source_location where = std::source_location::current());

// The order of a against b, bytes compared as unsigned values.
std::strong_ordering CompareText(const Text& a, const Text& b);

// destination = source.
void AssignText(const Text& source, TextVar& destination);

}  // namespace console
