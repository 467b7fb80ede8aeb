#include "console/random_timing.h"

#include <bit>
#include <cmath>
#include <optional>

#include "console/errors.h"
#include "console/screen.h"
#include "console/state.h"

namespace console {
namespace {

constexpr uint32_t kMultiplier = 16598013;  // FD43FD
constexpr uint32_t kIncrement = 12820163;   // C39EC3
constexpr uint32_t kStateMask = 0xFFFFFF;   // modulus 2^24
constexpr double kStateScale = 16777216.0;

// The PC timer: 1193182 / 65536 ticks a second.
constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

// The float next to f (finite, not negative) away from zero, or towards it
// (0 stays 0): the next bit pattern, as floats of one sign are ordered like
// their bits.
float single_next(float f, bool up) {
  if (!up && f == 0) return f;
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  return std::bit_cast<float>(up ? bits + 1 : bits - 1);
}

// The whole number nearest to a value that is not negative, halves away
// from zero, as llround has it. The value less its whole part is exact.
int64_t round_half_away(double value) {
  const auto whole = static_cast<int64_t>(value);
  return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The single-precision value nearest to hundredths / 100, rounded once (a
// division in double first would round twice).
float single_from_hundredths(int64_t hundredths) {
  float best = static_cast<float>(static_cast<double>(hundredths) / 100.0);
  // f * 100 is exact in double for every float here, so the distances are exact.
  auto distance = [hundredths](float f) { return std::fabs(static_cast<double>(f) * 100.0 - static_cast<double>(hundredths)); };
  for (float candidate : {single_next(best, false), single_next(best, true)}) {
    double d = distance(candidate), b = distance(best);
    bool even = (std::bit_cast<uint32_t>(candidate) & 1) == 0;
    if (d < b || (d == b && even)) best = candidate;
  }
  return best;
}

}  // namespace

Number SecondsSinceMidnight() {
  platform::TimeOfDay t = host().clock_time_of_day();
  int64_t n = ((t.hours * 60LL + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
  return single_from_hundredths(n);
}

void SeedRandom(double value) {
  uint64_t pattern = std::bit_cast<uint64_t>(value);
  uint32_t a = static_cast<uint32_t>(pattern >> 32) & 0xFFFF;
  uint32_t b = static_cast<uint32_t>(pattern >> 48) & 0xFFFF;
  uint32_t& s = state().random_state;
  s = (s & 0xFF) | ((a ^ b) << 8);
}

Number RandomFraction() {
  uint32_t& s = state().random_state;
  s = static_cast<uint32_t>((static_cast<uint64_t>(s) * kMultiplier + kIncrement) & kStateMask);
  return static_cast<float>(s / kStateScale);
}

void PauseSeconds(int32_t n) {
  std::optional<int64_t> deadline;
  if (n >= 1 && n <= 131071) {
    int64_t ticks = 18LL * n + (n + 2) / 5;
    deadline = host().clock_monotonic_ns() + round_half_away(static_cast<double>(ticks) * kTickNs);
  }
  // The frame drawn so far reaches the display before the program waits,
  // and the stop that a key may bring is made ready while it does.
  screen_flush();
  errors_stops_ready();
  host().keyboard_wait(deadline);
}

}  // namespace console
