// Shared test support: a console on the fake platform, page read-back and an
// assertion for run-time errors.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/errors.h"
#include "console/run_frame.h"
#include "console/screen.h"
#include "console/state.h"
#include "platform/fake/fake_platform.h"

namespace testing_support {

// The text of one row of a page (cp437 codes as bytes), trailing blanks cut.
inline std::string page_row(int page, int row) {
  const auto& cells = console::state().screen.pages[page];
  std::string text;
  for (int c = 0; c < console::kColumns; ++c) text.push_back(static_cast<char>(cells[(row - 1) * console::kColumns + c].ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text of a row of the active page.
inline std::string row_text(int row) { return page_row(console::state().screen.active_page, row); }

// A cell of the active page.
inline console::Cell cell_at(int row, int column) {
  const auto& s = console::state().screen;
  return s.pages[s.active_page][(row - 1) * console::kColumns + (column - 1)];
}

// Fills the active page with a pattern so that unwritten cells are visible.
inline void fill_page(uint8_t ch, uint8_t attr) {
  auto& s = console::state().screen;
  s.pages[s.active_page].fill(console::Cell{ch, attr});
}

// The number of the run-time error that `call` raises, or 0 when it returns.
inline int error_raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const console::RunTimeError& error) {
    return error.number;
  }
  return 0;
}

// A console after InitConsole on the modelled 80 x 25 colour display.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { start(platform::FakePlatform::ColourDisplay()); }

  // Starts again on another display.
  void start(platform::DisplayInfo display) {
    fake = std::make_unique<platform::FakePlatform>();
    fake->display = std::move(display);
    console::ResetConsole(*fake);
    console::InitConsole();
  }

  std::unique_ptr<platform::FakePlatform> fake;
};

}  // namespace testing_support
