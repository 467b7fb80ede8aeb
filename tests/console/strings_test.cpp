// The string operations: their results, their errors, and what they cost
// the string store (room taken, results counted until stored).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/strings.h"
#include "tests/console/call_site.h"
#include "tests/support/console/console_fixture.h"

namespace {

using namespace console;
using testing_support::error_raised;

// A constant holding any bytes, NUL included.
Text bytes(std::string_view b) { return Text(b); }

// Each test starts with its own fake platform and a ResetConsole. Store tests still measure
// against a starting value of their own.
class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(fake); }
  size_t store_used() const { return TextStoreStatus().used; }
  int pending() const { return TextStoreStatus().pending_results; }
  platform::FakePlatform fake;
};

TEST_F(StringsTest, LengthCountsEveryByte) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("ABC"), 3);
  // The view needs its explicit length: built from the literal alone it would stop at the first
  // NUL and be empty.
  EXPECT_EQ(TextLength(bytes(std::string_view("\0\0", 2))), 2);
}

TEST_F(StringsTest, LeftPart) {
  const struct {
    const char* s;
    int16_t n;
    const char* want;
  } cases[] = {{"ABC", 0, ""}, {"", 5, ""}, {"ABC", 72, "ABC"}, {"ABC", 3, "ABC"}, {"ABC", 2, "AB"}, {"ABC", 1, "A"}};
  for (const auto& c : cases) EXPECT_EQ(LeftText(c.s, c.n).view(), c.want) << c.s << " " << c.n;
  EXPECT_EQ(error_raised([] { LeftText("ABC", -1); }), kIllegalFunctionCall);
  // The count is refused even when there is nothing to cut, so the range check cannot depend on
  // the length of the string.
  EXPECT_EQ(error_raised([] { LeftText("", -1); }), kIllegalFunctionCall);
}

TEST_F(StringsTest, FindFromTheStart) {
  // Five bytes, with the backslash fourth, so "\M" is found at 4. Positions count from 1 and 0
  // means not found. "AAAB" with "AAB" needs a restart after a partial match: position 1 fails at
  // the third byte, position 2 matches.
  const std::string switches = "/M\xFE\\M";  // "/M", a block character, "\M"
  const struct {
    std::string haystack;
    std::string needle;
    int16_t want;
  } cases[] = {
      {switches, "", 1},   {"", "", 0},          {"", "A", 0},        {"12", "123", 0},   {"12", "12", 1},
      {"12", "2", 2},      {switches, "\\M", 4}, {switches, "/m", 0}, {"ABAB", "AB", 1},  {"AAAB", "AAB", 2},
      {switches, "M", 2},  {"XYZ", "Z", 3},      {"XYZ", "Q", 0},     {std::string("A\0B", 3), std::string("\0B", 2), 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(Text(c.haystack), Text(c.needle)), c.want) << c.haystack << " / " << c.needle;
  }
}

TEST_F(StringsTest, TrimsRemoveOnlyCode32) {
  const struct {
    const char* s;
    const char* left;
    const char* right;
  } cases[] = {
      {"AB  ", "AB  ", "AB"},     {"  AB", "AB", "  AB"},   {"  AB ", "AB ", "  AB"},
      {"   ", "", ""},            {"", "", ""},             {"\tA\t", "\tA\t", "\tA\t"},
      {" A B ", "A B ", " A B"},  {"\xFF A", "\xFF A", "\xFF A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimLeft(c.s).view(), c.left) << '"' << c.s << '"';
    EXPECT_EQ(TrimRight(c.s).view(), c.right) << '"' << c.s << '"';
  }
  const Text nul_edges = bytes(std::string_view("\0 A \0", 5));
  EXPECT_EQ(TrimLeft(nul_edges), nul_edges);
  EXPECT_EQ(TrimRight(nul_edges), nul_edges);
}

TEST_F(StringsTest, Join) {
  EXPECT_EQ(JoinText("", "X").view(), "X");
  EXPECT_EQ(JoinText("X", "").view(), "X");
  EXPECT_EQ(JoinText("", "").view(), "");
  EXPECT_EQ(JoinText(JoinText(" ", "HELLO"), " ").view(), " HELLO ");
  EXPECT_EQ(JoinText(bytes(std::string_view("A\0", 2)), "B"), bytes(std::string_view("A\0B", 3)));
}

TEST_F(StringsTest, JoinLongerThan32767BytesIsError5) {
  TextVar half;
  AssignText(RepeatText(20000, "A"), half);
  EXPECT_EQ(error_raised([&] { JoinText(half, half); }), kIllegalFunctionCall);
  TextVar a, b;
  // 16384 + 16383 is exactly 32767, the longest result allowed. Below, the inner join of b and "C"
  // is a legal 16384 bytes, and only the outer one, at 32768, is refused.
  AssignText(RepeatText(16384, "A"), a);
  AssignText(RepeatText(16383, "B"), b);
  EXPECT_EQ(TextLength(JoinText(a, b)), 32767);
  EXPECT_EQ(error_raised([&] { JoinText(a, JoinText(b, "C")); }), kIllegalFunctionCall);
}

TEST_F(StringsTest, JoinIntoAppendsToItsOwnVariable) {
  TextVar d;
  // The destination is also an argument here, on the left, then on the right, then on both sides,
  // so its old value has to be read in full before it is replaced.
  JoinTextInto(d, d, "X");
  EXPECT_EQ(d.view(), "X");
  JoinTextInto(d, d, "X");
  EXPECT_EQ(d.view(), "XX");
  JoinTextInto(d, "<", d);
  EXPECT_EQ(d.view(), "<XX");
  JoinTextInto(d, d, d);
  EXPECT_EQ(d.view(), "<XX<XX");
  JoinTextInto(d, "", "");
  EXPECT_EQ(d.view(), "");
  EXPECT_EQ(pending(), 0);
}

TEST_F(StringsTest, FailedJoinIntoLeavesTheVariableAlone) {
  TextVar d;
  AssignText(RepeatText(20000, "A"), d);
  // The 40000-byte result is refused before d changes; the length afterwards shows that the old
  // value was not given up first.
  EXPECT_EQ(error_raised([&] { JoinTextInto(d, d, d); }), kIllegalFunctionCall);
  EXPECT_EQ(TextLength(d), 20000);
}

TEST_F(StringsTest, CharOfEveryCode) {
  // The counter is an int because an 8-bit one would wrap at 255 and never end the loop. Comparing
  // t[0] with the code also requires bytes to read as unsigned, since a signed 128 would come back
  // as -128.
  for (int code = 0; code <= 255; ++code) {
    const Text t = CharText(static_cast<int16_t>(code));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], code);
  }
  EXPECT_EQ(error_raised([] { CharText(256); }), kIllegalFunctionCall);
  EXPECT_EQ(error_raised([] { CharText(-1); }), kIllegalFunctionCall);
  EXPECT_EQ(error_raised([] { CharText(-32768); }), kIllegalFunctionCall);
}

TEST_F(StringsTest, RepeatTheFirstCharacter) {
  EXPECT_EQ(RepeatText(0, "A").view(), "");
  EXPECT_EQ(RepeatText(3, "AB").view(), "AAA");
  // The first character may itself be NUL; it is repeated like any other and does not make the
  // string count as empty.
  EXPECT_EQ(RepeatText(1, bytes(std::string_view("\0X", 2))), bytes(std::string_view("\0", 1)));
  EXPECT_EQ(TextLength(RepeatText(32767, "\xDB")), 32767);
  // An empty string is refused before the count is looked at.
  EXPECT_EQ(error_raised([] { RepeatText(0, ""); }), kIllegalFunctionCall);
  EXPECT_EQ(error_raised([] { RepeatText(5, ""); }), kIllegalFunctionCall);
  EXPECT_EQ(error_raised([] { RepeatText(-1, "A"); }), kIllegalFunctionCall);
}

TEST_F(StringsTest, CompareBytesAsUnsigned) {
  // 0xDB is 219 and above a blank's 32, though as a signed char it would be -37. The first
  // differing byte decides, so "AB\xFF" is below "AC"; when one string is the start of the other,
  // the longer is greater, even if the extra byte is NUL.
  const struct {
    std::string a;
    std::string b;
    std::strong_ordering want;
  } cases[] = {
      {"", "", std::strong_ordering::equal},         {"A", "AB", std::strong_ordering::less},
      {"B", "AB", std::strong_ordering::greater},    {"\xDB", " ", std::strong_ordering::greater},
      {"\x80", "\x7F", std::strong_ordering::greater}, {"ABC", "ABC", std::strong_ordering::equal},
      {"", "A", std::strong_ordering::less},         {std::string("A\0", 2), "A", std::strong_ordering::greater},
      {"abc", "ABC", std::strong_ordering::greater}, {"AB\xFF", "AC", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareText(Text(c.a), Text(c.b)), c.want) << c.a << " / " << c.b;
    // Comparing 0 with an ordering turns it round, less into greater, so each case also checks the
    // swapped arguments.
    EXPECT_EQ(CompareText(Text(c.b), Text(c.a)), 0 <=> (c.want <=> 0)) << c.b << " / " << c.a;
  }
}

TEST_F(StringsTest, AssignReplacesAndReleasesTheOldValue) {
  TextVar v;
  EXPECT_EQ(v.view(), "");
  const size_t before = store_used();
  AssignText(RepeatText(100, "A"), v);
  EXPECT_EQ(store_used(), before + 100);
  AssignText(v, v);
  EXPECT_EQ(TextLength(v), 100);
  EXPECT_EQ(store_used(), before + 100);
  // A literal takes no store room, so releasing the 100 bytes brings the use back to where it
  // began.
  AssignText("B", v);
  EXPECT_EQ(v.view(), "B");
  EXPECT_EQ(store_used(), before);
  EXPECT_EQ(pending(), 0);
}

TEST_F(StringsTest, ResultsEqualToAnArgumentTakeNoRoom) {
  TextVar s;
  AssignText(JoinText("ABC", "  "), s);
  const size_t used = store_used();
  // Full room for nothing more: any new value would fail with error 14.
  SetTextStoreCapacity(used);
  EXPECT_EQ(LeftText(s, 72), s);
  EXPECT_EQ(TrimLeft(s), s);
  EXPECT_EQ(JoinText(s, ""), s);
  EXPECT_EQ(JoinText("", s), s);
  EXPECT_EQ(LeftText(s, 0).view(), "");
  EXPECT_EQ(store_used(), used);
  // Dropping the two blanks makes a new three-byte value, and there is no room left for it.
  EXPECT_EQ(error_raised([&] { TrimRight(s); }), kOutOfStringSpace);
}

TEST_F(StringsTest, OutOfStringSpaceWhenTheStoreIsFull) {
  SetTextStoreCapacity(store_used() + 4);
  TextVar kept;
  AssignText(RepeatText(3, "A"), kept);
  EXPECT_EQ(error_raised([] { CharText(65); CharText(66); }), 0);  // one byte left, used twice in turn
  EXPECT_EQ(error_raised([] { JoinText("A", "B"); }), kOutOfStringSpace);
  EXPECT_EQ(error_raised([] { LeftText("ABC", 2); }), kOutOfStringSpace);
  // The four-byte result needs its room while the old three bytes are still held, and only one
  // byte is free. That order is what lets kept survive the error.
  EXPECT_EQ(error_raised([&] { JoinTextInto(kept, kept, "B"); }), kOutOfStringSpace);
  EXPECT_EQ(kept.view(), "AAA");
  // Constants take no room.
  AssignText("A LONG CONSTANT THAT TAKES NO ROOM", kept);
  EXPECT_EQ(JoinText("A", "B").view(), "AB");
}

TEST_F(StringsTest, StoreUseGoesBackDownWhenValuesAreReleased) {
  const size_t before = store_used();
  {
    TextVar a, b;
    AssignText(RepeatText(1000, "A"), a);
    JoinTextInto(b, a, a);
    EXPECT_EQ(store_used(), before + 3000);
    const Text copy = b;  // a second holder of the same bytes takes no room
    EXPECT_EQ(store_used(), before + 3000);
  }
  EXPECT_EQ(store_used(), before);
  EXPECT_EQ(TextLength(JoinText(RepeatText(500, "A"), "B")), 501);
  EXPECT_EQ(store_used(), before);
}

TEST_F(StringsTest, TwentyUnstoredResultsAndNoMore) {
  std::vector<Text> results;
  for (int i = 0; i < kMaxPendingResults; ++i) results.push_back(CharText(static_cast<int16_t>(65 + i)));
  EXPECT_EQ(pending(), 20);
  EXPECT_EQ(error_raised([] { CharText(65); }), kStringFormulaTooComplex);
  EXPECT_EQ(error_raised([] { LeftText("ABC", 99); }), kStringFormulaTooComplex);  // shared, still a result
  TextVar v;
  // Even a join straight into a variable needs a free place while it works, although it leaves
  // none taken afterwards.
  EXPECT_EQ(error_raised([&] { JoinTextInto(v, "A", "B"); }), kStringFormulaTooComplex);
  EXPECT_EQ(v.view(), "");
  // Storing one frees its place.
  AssignText(results.back(), v);
  results.pop_back();
  EXPECT_EQ(CharText(66).view(), "B");
  results.clear();
  EXPECT_EQ(pending(), 0);
}

// JoinText as an operator, so that a fold builds one long expression.
Text operator|(const Text& a, const Text& b) { return JoinText(a, b); }

// The length of "A", "B", ... joined in one expression: every character and
// every join is an unstored result until the whole expression is done, so
// n characters hold 2n - 1 results at once (2n with the trim).
template <size_t... I>
int16_t joined_length(std::index_sequence<I...>, bool trimmed) {
  // Temporaries live until the end of the full expression, so TextLength runs with all of them
  // still counted. Without the trim the count 2n - 1 is odd; the trim is what makes exactly 20
  // reachable, with 10 characters.
  if (trimmed) return TextLength(TrimLeft((CharText(static_cast<int16_t>(65 + I)) | ...)));
  return TextLength((CharText(static_cast<int16_t>(65 + I)) | ...));
}

TEST_F(StringsTest, ExpressionWithATwentyFirstResultIsTooComplex) {
  EXPECT_EQ(joined_length(std::make_index_sequence<10>(), true), 10);  // 20 results
  EXPECT_EQ(error_raised([] { joined_length(std::make_index_sequence<11>(), false); }), kStringFormulaTooComplex);
  // The results of each statement are gone once it is over.
  EXPECT_EQ(pending(), 0);
  // The same expression fits again, so the failed one left no places taken.
  EXPECT_EQ(joined_length(std::make_index_sequence<10>(), true), 10);
}

TEST_F(StringsTest, ErrorsNameTheCallersLine) {
  // Each __LINE__ has to stay on the same source line as the call that fails, or the expected
  // number is no longer the caller's. In the last entry the assignment succeeds and only the
  // 40000-byte join raises.
  call_site::expect_errors_name_their_lines({
      {__LINE__, [] { LeftText("A", -1); }},
      {__LINE__, [] { CharText(300); }},
      {__LINE__, [] { RepeatText(1, ""); }},
      {__LINE__, [] { TextVar d; AssignText(RepeatText(20000, "A"), d); JoinTextInto(d, d, d); }},
  }, __FILE__);
}

}  // namespace
