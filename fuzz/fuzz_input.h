// What every fuzz target shares: a reader that turns libFuzzer's bytes into
// the choices of a scripted run, and the check that ends the run at a
// broken promise so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzing {

// Ends the run when a promise is broken.
inline void fuzz_check(bool promise_kept) {
  if (!promise_kept) std::abort();
}

// The fuzzer's bytes, taken from the front; once they run out every take
// gives 0, so a script always ends.
struct FuzzInput {
  const uint8_t* data;
  size_t size;

  bool empty() const { return size == 0; }
  // The next byte, or 0 when none is left.
  uint8_t take_byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // A value from 0 to count - 1.
  int take_below(int count) { return take_byte() % count; }
  // Up to `most` bytes as a string (fewer when the input ends).
  std::string take_bytes(size_t most) {
    const size_t n = most < size ? most : size;
    std::string bytes(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return bytes;
  }
  // Everything left.
  std::string take_rest() { return take_bytes(size); }
};

}  // namespace fuzzing
