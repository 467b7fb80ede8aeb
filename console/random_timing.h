// The time of day, the 24-bit linear congruential generator and the pause.
#pragma once

#include <cstdint>

#include "console/numbers.h"

namespace console {

// Local time of day in seconds, to the hundredth, rounded once to single precision.
Number SecondsSinceMidnight();
// Replaces bits 8-23 of the generator state from the double's bit pattern.
void SeedRandom(double value);
// Steps the generator and returns state / 2^24.
Number RandomFraction();
// Waits 18 x n + (n + 2) / 5 ticks of 1193182 / 65536 per second, or until a
// key press that arrives after the call; no limit for n <= 0 or n >= 131072.
void PauseSeconds(int32_t n);

}  // namespace console
