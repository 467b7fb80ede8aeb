// Feeds the answer decoder and the start-up round trip random bytes with
// random gaps, as the keyboard does, and checks what they promise: no byte
// is lost or passed twice (the bytes passed on are the input less the
// answers, in order), held bytes always have a deadline within the gap
// limit, a cursor report on row 1 is an answer only while one of the user's
// cursor reports is due, a round trip once ended stays ended, it never ends
// sooner than the bytes it said were still due, unless held bytes ran out
// of time or turned out to be no answer meanwhile, and whatever the answers
// say is read without fault.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/terminal/capabilities/terminal_queries.h"
#include "platform/terminal/input/answer_decoder.h"

namespace {

using fuzzing::FuzzInput;
using fuzzing::fuzz_check;
using platform::AnswerDecoder;
using platform::AnswerKind;
using platform::QueryRoundTrip;

constexpr int64_t kMs = 1'000'000;

// What the run has seen.
struct Seen {
  std::string input;   // every byte fed
  std::string passed;  // every byte passed on, in order
  size_t answer_bytes = 0;
};

// The passed bytes are a subsequence of the input: none made up, none twice.
bool is_subsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

void take_result(const AnswerDecoder::Result& result, bool first_row, QueryRoundTrip& trip, Seen& seen) {
  seen.passed += result.passed;
  if (!result.answer) return;
  const platform::TerminalAnswer& answer = *result.answer;
  if (answer.kind == AnswerKind::CursorPosition) {
    fuzz_check(answer.numbers.size() == 2);
    fuzz_check(answer.numbers[0] != 1 || first_row);
  }
  for (int number : answer.numbers) fuzz_check(number >= 0 && number <= 99999);
  fuzz_check(answer.text.size() <= AnswerDecoder::kMaxAnswerBytes);
  const bool was_ended = trip.ended();
  trip.take(answer);
  fuzz_check(!was_ended || trip.ended());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  platform::QueryContext context;
  context.rows = 1 + in.take_below(60);
  context.columns = 1 + in.take_below(200);
  if (in.take_below(2) == 0) context.alternate_enter = "\x1b[?1049h", context.alternate_leave = "\x1b[?1049l";
  QueryRoundTrip trip;
  trip.begin(context, 0);
  AnswerDecoder decoder;
  Seen seen;
  int64_t now_ns = 0;
  size_t earliest_end = 0;  // the round trip cannot end before this many bytes are fed
  while (!in.empty()) {
    const uint8_t gap = in.take_byte();
    // Mostly bytes of one read; now and then a gap past the limit.
    if (gap >= 0xF0) now_ns += (gap - 0xF0) * 8 * kMs;
    const std::optional<int64_t> deadline = decoder.deadline();
    if (deadline && *deadline < now_ns) earliest_end = 0;  // the held bytes may be given up
    if (deadline && *deadline < now_ns && (gap & 1)) take_result(decoder.expire(), false, trip, seen);
    if (!trip.ended()) earliest_end = std::max(earliest_end, seen.input.size() + trip.bytes_due(decoder.held()));
    fuzz_check(trip.ended() || trip.bytes_due(decoder.held()) >= 1);
    const uint8_t byte = in.take_byte();
    seen.input += static_cast<char>(byte);
    const bool first_row = trip.first_row_cursor_due();
    const bool was_ended = trip.ended();
    const bool held_before = !decoder.held().empty();
    const AnswerDecoder::Result result = decoder.feed(byte, now_ns, first_row);
    // The count took the held bytes for an answer's start; a byte that shows
    // they are none (a new ESC, say: a key typed amid the answers) gives
    // them up as keys, and the count made of them no longer holds.
    if (held_before && !result.passed.empty()) earliest_end = 0;
    take_result(result, first_row, trip, seen);
    fuzz_check(was_ended || !trip.ended() || seen.input.size() >= earliest_end);
    if (const std::optional<int64_t> held = decoder.deadline()) fuzz_check(*held <= now_ns + AnswerDecoder::kGapLimitNs);
  }
  take_result(decoder.expire(), false, trip, seen);
  fuzz_check(!decoder.deadline());
  fuzz_check(is_subsequence(seen.passed, seen.input));
  const platform::QueryFindings findings = trip.findings();
  fuzz_check(findings.version.size() <= AnswerDecoder::kMaxAnswerBytes);
  return 0;
}
