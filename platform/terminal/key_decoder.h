// The input decoder: fed the terminal's input bytes one at a time with the
// time each was read, it returns an outcome instead of blocking: a sequence
// still incomplete, input to drop, or a key entry.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;

  enum class Outcome : uint8_t { Incomplete, Drop, Key };
  struct Result {
    Outcome outcome = Outcome::Incomplete;
    KeyEntry key{};
  };

  // One input byte, read at monotonic time now_ns. A byte that arrives after
  // the deadline of a pending Esc must be preceded by a call to expire().
  Result feed(uint8_t byte, int64_t now_ns);
  // The time by which a pending sequence resolves (nullopt when none is pending).
  std::optional<int64_t> deadline() const;
  // No further byte came by the deadline: a lone Esc becomes the Esc key; an
  // incomplete sequence is dropped whole.
  Result expire();
  // True when no sequence is pending.
  bool idle() const;
};

}  // namespace platform
