// Feeds the input decoder random bytes with random gaps between them and
// checks what it promises its caller: it never hands over a NoCharacter entry
// or a key with code 0 (the break key and the mouse aside, and Text, whose
// character is no control), a pending
// sequence always has a deadline no further than one timeout away, an
// unfinished paste keeps keys inert no longer than its time limit, and
// expire() always leaves it idle. The terminal's own key strings of a
// typical entry sit beside the table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/terminal/input/key_decoder.h"

namespace {

using fuzzing::fuzz_check;
using platform::KeyDecoder;
using platform::KeyKind;
using platform::PcKey;
using platform::TerminalKeyString;

// Key strings as a terminfo entry gives them, some beyond the built-in table.
const std::vector<TerminalKeyString> kKeyStrings = {
    {"\x1bOH", PcKey::Home}, {"\x1b[2~", PcKey::Ins}, {"\x1b[E", PcKey::Home},
    {"\x1b[[E", PcKey::F5},  {"\x1bO2P", PcKey::F1},  {"\x1b[1~", PcKey::Home},
};

constexpr int64_t kMs = 1'000'000;

// A key handed over is one the keyboard buffer can hold.
void fuzz_check_result(const KeyDecoder::Result& result) {
  if (result.outcome != KeyDecoder::Outcome::Key) return;
  fuzz_check(result.key.kind != KeyKind::NoCharacter);
  // A character without a code is text: the character typed, never a control.
  if (result.key.kind == KeyKind::Text) {
    fuzz_check(result.key.code == 0 && result.key.typed != 0 && !platform::code_point_is_control(result.key.typed));
    return;
  }
  // The break key has no code; a mouse entry's code is its button, 0 the first.
  fuzz_check(result.key.kind == KeyKind::Break || result.key.kind == KeyKind::Mouse || result.key.code != 0);
}

// A pending sequence has a deadline within one timeout; an idle decoder
// none. A paste under way ends within its time limit.
void fuzz_check_pending(const KeyDecoder& decoder, int64_t now_ns) {
  const std::optional<int64_t> deadline = decoder.deadline();
  fuzz_check(deadline.has_value() == !decoder.idle());
  if (deadline) fuzz_check(*deadline <= now_ns + KeyDecoder::kEscapeTimeoutNs);
  const std::optional<int64_t> paste_end = decoder.paste_deadline();
  if (paste_end) fuzz_check(*paste_end <= now_ns + KeyDecoder::kPasteTimeoutNs);
  fuzz_check(!paste_end || decoder.pasting(*paste_end));
}

// expire() resolves whatever is pending.
void fuzz_expire(KeyDecoder& decoder) {
  fuzz_check_result(decoder.expire());
  fuzz_check(decoder.idle());
  fuzz_check(!decoder.deadline().has_value());
}

// A small generator for the gaps, seeded from the input so runs repeat.
struct GapSource {
  uint64_t state;
  // The next gap: mostly none (bytes of one read), else mostly 0-101 ms,
  // which spans the Esc timeout, and now and then 0-699 ms, which spans the
  // paste's time limit.
  int64_t next_gap_ns() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    if ((state & 3) != 0) return 0;
    const uint64_t most_ms = (state & 12) == 0 ? 700 : 102;
    return static_cast<int64_t>((state >> 8) % most_ms) * kMs;
  }
  // Whether the caller calls expire() before a byte that came late, as the
  // terminal binding does, or leaves that to feed().
  bool careful() const { return (state >> 40) & 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GapSource gaps{0x9E3779B97F4A7C15ull};
  for (size_t i = 0; i < size && i < 4; ++i) gaps.state ^= uint64_t{data[i]} << (8 * i + 3);
  KeyDecoder decoder;
  decoder.add_key_strings(kKeyStrings);
  int64_t now_ns = 0;
  for (size_t i = 0; i < size; ++i) {
    const int64_t gap_ns = gaps.next_gap_ns();
    // A gap is a look at the input that found nothing, as the binding makes one.
    if (gap_ns > 0) decoder.note_input_empty(now_ns);
    now_ns += gap_ns;
    const std::optional<int64_t> deadline = decoder.deadline();
    if (deadline && *deadline < now_ns && gaps.careful()) fuzz_expire(decoder);
    fuzz_check_result(decoder.feed(data[i], now_ns));
    fuzz_check_pending(decoder, now_ns);
  }
  fuzz_expire(decoder);
  return 0;
}
