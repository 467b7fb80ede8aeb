#include "console/strings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/number_text.h"
#include "console/errors.h"

namespace console {
namespace {

constexpr char kBlank = ' ';

}  // namespace

// Lengths never exceed 32767, so the count fits an integer.
int16_t TextLength(const Text& s) { return static_cast<int16_t>(s.size()); }

// A left part covering the whole string is the string itself.
Text LeftText(const Text& s, int16_t n, std::source_location where) {
  if (n < 0) RaiseError(kIllegalFunctionCall, where);
  if (n == 0 || s.empty()) return Text::Result({}, where);
  if (static_cast<size_t>(n) >= s.size()) return Text::ResultSharing(s, where);
  return Text::Result(s.view().substr(0, static_cast<size_t>(n)), where);
}

// An empty needle is found at 1, except in an empty haystack.
int16_t FindText(const Text& haystack, const Text& needle) {
  if (haystack.empty()) return 0;
  if (needle.empty()) return 1;
  const size_t at = haystack.view().find(needle.view());
  return at == std::string_view::npos ? int16_t{0} : static_cast<int16_t>(at + 1);
}

// Only code 32 is a blank; a trim that removes nothing shares its argument.
Text TrimLeft(const Text& s, std::source_location where) {
  const size_t first = s.view().find_first_not_of(kBlank);
  if (first == 0) return Text::ResultSharing(s, where);
  if (first == std::string_view::npos) return Text::Result({}, where);
  return Text::Result(s.view().substr(first), where);
}

// The mirror of TrimLeft, from the last byte backwards.
Text TrimRight(const Text& s, std::source_location where) {
  const size_t last = s.view().find_last_not_of(kBlank);
  if (last == std::string_view::npos) return Text::Result({}, where);
  if (last + 1 == s.size()) return Text::ResultSharing(s, where);
  return Text::Result(s.view().substr(0, last + 1), where);
}

// A join with an empty side is the other side; the length test comes after.
Text JoinText(const Text& a, const Text& b, std::source_location where) {
  if (b.empty()) return Text::ResultSharing(a, where);
  if (a.empty()) return Text::ResultSharing(b, where);
  if (a.size() + b.size() > kMaxTextLength) RaiseError(kIllegalFunctionCall, where);
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a.view()).append(b.view());
  return Text::Result(joined, where);
}

// Built first, stored after: a failed join leaves d as it was.
void JoinTextInto(TextVar& d, const Text& a, const Text& b, std::source_location where) {
  // The result holds its own reference to the bytes, so d may be a or b.
  Text joined = JoinText(a, b, where);
  d.Store(std::move(joined));
}

// One byte, 0 included.
Text CharText(int16_t code, std::source_location where) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall, where);
  const char byte = static_cast<char>(static_cast<uint8_t>(code));
  return Text::Result(std::string_view(&byte, 1), where);
}

// An empty s is refused before the count is looked at.
Text RepeatText(int16_t n, const Text& s, std::source_location where) {
  if (s.empty() || n < 0) RaiseError(kIllegalFunctionCall, where);
  if (n == 0) return Text::Result({}, where);
  return Text::Result(std::string(static_cast<size_t>(n), s.view()[0]), where);
}

// The text of DecimalText, as a new value in the store.
Text NumberText(Number x, std::source_location where) {
  const std::optional<std::string> text = DecimalText(x);
  // A number of the logic is never infinite or NaN; one that got here
  // anyway is refused rather than written as a made-up figure.
  if (!text) RaiseError(kOverflow, where);
  return Text::Result(*text, where);
}

// Byte by byte over the shorter length, then the shorter string is smaller.
std::strong_ordering CompareText(const Text& a, const Text& b) {
  const size_t common = std::min(a.size(), b.size());
  // memcmp compares as unsigned char, so code 219 sorts above code 32.
  const int bytes = common == 0 ? 0 : std::memcmp(a.view().data(), b.view().data(), common);
  if (bytes != 0) return bytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

// Storing a value ends its count as an unstored result.
void AssignText(const Text& source, TextVar& destination) { destination.Store(source); }

}  // namespace console
