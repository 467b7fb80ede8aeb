// What the console layer's fuzz targets share: a console on the fake
// platform set up from the fuzzer's bytes, and the checks that hold after
// every operation whatever it was fed.
#pragma once

#include <algorithm>
#include <cstdint>

#include "console/errors.h"
#include "console/run_program.h"
#include "console/screen.h"
#include "console/state.h"
#include "fuzz/fuzz_input.h"
#include "platform/fake/fake_platform.h"

namespace fuzzing {

// The ways standard output can fail, as the fake reports them.
constexpr platform::IoStatus kOutputFailures[] = {
    platform::IoStatus::DeviceIoError, platform::IoStatus::DiskFull, platform::IoStatus::PermissionDenied,
    platform::IoStatus::DeviceTimeout, platform::IoStatus::DeviceUnavailable};

// A fresh console on `fake` after start-up, with the standard streams the
// next input bytes choose: input from the keyboard or redirected, output to
// the screen, redirected, or redirected and failing.
inline void console_start(platform::FakePlatform& fake, FuzzInput& in) {
  const uint8_t streams = in.take_byte();
  fake.stdin_console = (streams & 1) == 0;
  fake.stdout_console = (streams & 2) == 0;
  if (streams & 4) fake.stdout_failure = kOutputFailures[in.take_below(std::size(kOutputFailures))];
  console::ResetConsole(fake);
  console::InitConsole();
  console::state().run.stdin_is_console = fake.stdin_console;
  console::state().run.stdout_is_console = fake.stdout_console;
}

// A place on the screen, row 1-25 and column 1-80.
inline void console_move_anywhere(FuzzInput& in) {
  const int16_t row = static_cast<int16_t>(1 + in.take_below(console::kRows));
  const int16_t column = static_cast<int16_t>(1 + in.take_below(console::kColumns));
  console::MoveCursor(row, column);
}

// The cursor is on the screen (or in the pending wrap after column 80), and
// redirected output counts its column from 1.
inline void console_check_cursor() {
  const console::ScreenState& s = console::state().screen;
  fuzz_check(s.cursor_row >= 1 && s.cursor_row <= console::kRows);
  fuzz_check(s.cursor_column >= 1 && s.cursor_column <= console::kPendingWrap);
  fuzz_check(console::state().redirected_column >= 1);
}

// True for the errors a console operation may raise on its streams: the end
// of input and the device errors that a failing stream stands for.
inline bool console_stream_error(int number) {
  switch (number) {
    case console::kInputPastEndOfFile:
    case console::kDeviceIoError:
    case console::kDiskFull:
    case console::kPermissionDenied:
    case console::kDeviceTimeout:
    case console::kDeviceUnavailable:
      return true;
    default:
      return false;
  }
}

}  // namespace fuzzing
