// Feeds text output arbitrary bytes (every control code included) at
// arbitrary places on the screen, in any colour, with the function-key line
// on or off, to the screen, to redirected output and to failing output.
// After every operation, finished or stopped by an error: the cursor is on
// the screen (or in the pending wrap), redirected output counts a sane
// column, and the only errors are an illegal argument and the device errors
// of a failing stream.
#include <cstddef>
#include <cstdint>

#include "console/text_output.h"
#include "fuzz/console_fuzz.h"

namespace {

using fuzzing::fuzz_check;
using fuzzing::FuzzInput;

// One operation the next input bytes choose.
void output_step(FuzzInput& in) {
  switch (in.take_below(8)) {
    case 0: console::PrintText(console::Text::Result(in.take_bytes(in.take_byte()))); break;
    case 1: console::PrintLine(console::Text::Result(in.take_bytes(in.take_byte()))); break;
    case 2: {
      const uint8_t high = in.take_byte();
      console::PrintSpaces(static_cast<int16_t>((high << 8) | in.take_byte()));
      break;
    }
    case 3: fuzzing::console_move_anywhere(in); break;
    case 4: console::SetColor(in.take_below(32), in.take_below(16)); break;
    case 5: console::screen_set_function_key_line(in.take_byte() & 1); break;
    case 6: console::ClearScreen(); break;
    default: console::PrintText(console::Text::Result(std::string(in.take_byte(), 'x'))); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  platform::FakePlatform fake;
  fuzzing::console_start(fake, in);
  while (!in.empty()) {
    try {
      output_step(in);
    } catch (const console::RunTimeError& error) {
      fuzz_check(error.number == console::kIllegalFunctionCall || fuzzing::console_stream_error(error.number));
      fuzz_check(error.number != console::kInputPastEndOfFile);
    }
    fuzzing::console_check_cursor();
  }
  return 0;
}
