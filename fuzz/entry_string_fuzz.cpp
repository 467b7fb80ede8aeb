// Feeds the filter of terminfo strings what a strange or hostile entry might
// list, and checks what it promises the terminal: whatever passes starts
// with ESC, holds no other control byte, opens no control string (OSC, DCS,
// SOS, PM, APC), is one sequence for a key, and passes again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace {

using fuzzing::fuzz_check;
using platform::SequenceUse;

// The promises for what passed as `use`.
void fuzz_check_passed(const std::string& passed, std::string_view listed, SequenceUse use) {
  if (passed.empty()) return;
  fuzz_check(passed.size() <= listed.size() && passed[0] == '\x1b');
  size_t escapes = 0;
  for (size_t i = 0; i < passed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(passed[i]);
    if (byte != 0x1B) {
      fuzz_check(byte >= 0x20 && byte <= 0x7E);
      continue;
    }
    ++escapes;
    fuzz_check(i + 1 < passed.size() && std::string_view("PX]^_").find(passed[i + 1]) == std::string_view::npos);
  }
  if (use == SequenceUse::Key) fuzz_check(escapes == 1);
  fuzz_check(platform::capabilities_sequence(passed, use) == passed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view listed(reinterpret_cast<const char*>(data), size);
  for (SequenceUse use : {SequenceUse::Key, SequenceUse::Mode}) {
    fuzz_check_passed(platform::capabilities_sequence(listed, use), listed, use);
  }
  fuzz_check(platform::capabilities_shown_name(listed).find_first_of("\x1b\x07\x9b") == std::string::npos);
  return 0;
}
