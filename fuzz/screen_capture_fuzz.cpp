// Feeds the screen-source parsers what tmux, GNU screen or a console image
// might hand back after going wrong, and checks what they promise the
// terminal binding: a capture has a size a terminal can have, exactly one
// cell per position, a cursor on the screen, and a window cut from it
// always holds the whole text area.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/terminal/readback/screen_capture.h"

namespace {

using fuzzing::fuzz_check;
using platform::TerminalCapture;

// The shape every capture a parser returns must have.
void fuzz_check_capture(const std::optional<TerminalCapture>& capture) {
  if (!capture) return;
  fuzz_check(capture->rows >= 1 && capture->rows <= platform::kCaptureMaxSide);
  fuzz_check(capture->columns >= 1 && capture->columns <= platform::kCaptureMaxSide);
  fuzz_check(capture->cells.size() == static_cast<size_t>(capture->rows) * static_cast<size_t>(capture->columns));
  fuzz_check(capture->cursor_row >= 1 && capture->cursor_row <= capture->rows);
  fuzz_check(capture->cursor_column >= 1 && capture->cursor_column <= capture->columns);
  const int row_offset = capture->rows / 3, column_offset = capture->columns / 3;
  fuzz_check(platform::capture_window(*capture, row_offset, column_offset).size() == platform::kCellCount);
}

}  // namespace

// The first byte picks the parser (and, for a hardcopy, the window size);
// the rest is what the source handed back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: fuzz_check_capture(platform::capture_from_tmux(text)); break;
    case 1: fuzz_check_capture(platform::capture_from_screen(text, 1 + data[0] / 3 % 30, 1 + data[0] % 90)); break;
    default: fuzz_check_capture(platform::capture_from_vcsa(text)); break;
  }
  return 0;
}
