// A run of the whole program on the fake platform, as the app tests make
// it: at 12:00:00.50 (the generator's state 58F500 once seeded), over a
// user's screen of yellow-on-blue `u`s, so what the program leaves of that
// screen shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/saver.h"
#include "console/run_program.h"
#include "platform/fake/fake_platform.h"

namespace app_testing {

// Every cell of the user's screen at start.
inline constexpr platform::Cell kUserCell{'u', 0x1E};

// The fake the runs start on.
inline platform::FakePlatform noon_fake() {
  platform::FakePlatform fake;
  fake.set_time_of_day(12, 0, 0, 50);
  fake.display.shown_content.assign(platform::kCellCount, kUserCell);
  return fake;
}

// The program's main routine run on `fake` with these arguments; its exit status.
inline int run_program(platform::FakePlatform& fake, std::vector<std::string> arguments) {
  return console::RunProgram(fake, std::move(arguments), app::MainRoutine);
}

// A test of one run on noon_fake().
class AppRunTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> arguments) { return run_program(fake, std::move(arguments)); }
  platform::FakePlatform fake = noon_fake();
};

}  // namespace app_testing
