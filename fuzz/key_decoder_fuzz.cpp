// Feeds the input decoder random bytes with random gaps between them and
// checks what it promises its caller: it never hands over a NoCharacter entry
// or a key with code 0 (the break key aside), a pending sequence always has a
// deadline no further than one timeout away, expire() always leaves it idle,
// and it holds no memory that could grow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "platform/terminal/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::KeyKind;

// The decoder is fixed-size fields only: it cannot grow whatever it is fed.
static_assert(std::is_trivially_copyable_v<KeyDecoder>);
static_assert(sizeof(KeyDecoder) <= 128);

constexpr int64_t kMs = 1'000'000;

// Ends the run at a broken promise, so that libFuzzer keeps the input.
void fuzz_check(bool promise_kept) {
  if (!promise_kept) std::abort();
}

// A key handed over is one the keyboard buffer can hold.
void fuzz_check_result(const KeyDecoder::Result& result) {
  if (result.outcome != KeyDecoder::Outcome::Key) return;
  fuzz_check(result.key.kind != KeyKind::NoCharacter);
  fuzz_check(result.key.kind == KeyKind::Break || result.key.code != 0);
}

// A pending sequence has a deadline within one timeout; an idle decoder none.
void fuzz_check_pending(const KeyDecoder& decoder, int64_t now_ns) {
  const std::optional<int64_t> deadline = decoder.deadline();
  fuzz_check(deadline.has_value() == !decoder.idle());
  if (deadline) fuzz_check(*deadline <= now_ns + KeyDecoder::kEscapeTimeoutNs);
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
  // The next gap: mostly none (bytes of one read), else 0-101 ms, which
  // spans the Esc timeout.
  int64_t next_gap_ns() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    if ((state & 3) != 0) return 0;
    return static_cast<int64_t>((state >> 8) % 102) * kMs;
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
  int64_t now_ns = 0;
  for (size_t i = 0; i < size; ++i) {
    now_ns += gaps.next_gap_ns();
    const std::optional<int64_t> deadline = decoder.deadline();
    if (deadline && *deadline < now_ns && gaps.careful()) fuzz_expire(decoder);
    fuzz_check_result(decoder.feed(data[i], now_ns));
    fuzz_check_pending(decoder, now_ns);
  }
  fuzz_expire(decoder);
  return 0;
}
