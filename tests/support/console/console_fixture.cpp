/*
 * Starts the console on a fresh fake platform and reads or fills its pages straight in the shared
 * console state, counting rows and columns from 1.
 */
#include "tests/support/console/console_fixture.h"

namespace testing_support {

std::string page_row(int page, int row) {
  std::string text = platform::FakePlatform::cells_row(console::state().screen.pages[page], row);
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased and the result is "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string row_text(int row) { return page_row(console::state().screen.active_page, row); }

console::Cell cell_at(int row, int column) {
  const auto& s = console::state().screen;
  return s.pages[s.active_page][(row - 1) * console::kColumns + (column - 1)];
}

void fill_page(uint8_t ch, uint8_t attr) {
  auto& s = console::state().screen;
  s.pages[s.active_page].fill(console::Cell{ch, attr});
}

int error_raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const console::RunTimeError& error) {
    return error.number;
  }
  return 0;
}

void ConsoleTest::start(platform::DisplayInfo display) {
  fake = std::make_unique<platform::FakePlatform>();
  fake->display = std::move(display);
  console::ResetConsole(*fake);
  console::InitConsole();
}

}  // namespace testing_support
