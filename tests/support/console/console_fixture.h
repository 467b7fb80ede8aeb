// Shared test support: a console on the fake platform, page read-back and an
// assertion for run-time errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/errors.h"
#include "console/run_program.h"
#include "console/screen.h"
#include "console/state.h"
#include "platform/fake/fake_platform.h"

namespace testing_support {

// The text of one row of a page (cp437 codes as bytes), trailing blanks cut.
std::string page_row(int page, int row);

// The text of a row of the active page.
std::string row_text(int row);

// A cell of the active page.
console::Cell cell_at(int row, int column);

// Fills the active page with a pattern so that unwritten cells are visible.
void fill_page(uint8_t ch, uint8_t attr);

// The number of the run-time error that `call` raises, or 0 when it returns.
int error_raised(const std::function<void()>& call);

// A console after InitConsole on the modelled 80 x 25 colour display.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { start(platform::FakePlatform::ColourDisplay()); }

  // Starts again on another display.
  void start(platform::DisplayInfo display);

  std::unique_ptr<platform::FakePlatform> fake;
};

}  // namespace testing_support
