// A page of the model as the platform sees it, built up cell by cell, for
// the platform's tests and benchmarks: the cells with the cursor and border
// that go with them into a display frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

struct Page {
  std::vector<platform::Cell> cells;  // kCellCount cells, row-major
  platform::CursorShape cursor = platform::CursorShape::Hidden;
  int cursor_row = 1;
  int cursor_column = 1;
  uint8_t border = 0;

  // Every cell `blank`.
  explicit Page(platform::Cell blank = platform::Cell{}) : cells(platform::kCellCount, blank) {}

  platform::Cell& at(int row, int column) { return cells[index(row, column)]; }
  platform::Cell at(int row, int column) const { return cells[index(row, column)]; }

  // The frame that shows this page; it points into `cells`.
  platform::DisplayFrame frame() const { return {cells, cursor, cursor_row, cursor_column, border}; }
  // The same frame with another cursor shape.
  platform::DisplayFrame frame(platform::CursorShape shape) const {
    platform::DisplayFrame f = frame();
    f.cursor = shape;
    return f;
  }

  Page& fill(platform::Cell cell) {
    std::fill(cells.begin(), cells.end(), cell);
    return *this;
  }

  // `text` from (row, column) on, one byte a cell.
  Page& write(int row, int column, std::string_view text, uint8_t attr) {
    for (char ch : text) at(row, column++) = platform::Cell{static_cast<uint8_t>(ch), attr};
    return *this;
  }

  // Rows top..bottom move up one row, the bottom one becomes blanks.
  Page& scroll_up(int top, int bottom, uint8_t attr) {
    std::copy(cells.begin() + index(top + 1, 1), cells.begin() + index(bottom + 1, 1), cells.begin() + index(top, 1));
    std::fill(cells.begin() + index(bottom, 1), cells.begin() + index(bottom + 1, 1), platform::Cell{32, attr});
    return *this;
  }

  // A 3-row box of double lines `width` wide with `text` inside, as the
  // saver draws it.
  Page& draw_box(int top, int left, int width, uint8_t attr, std::string_view text) {
    at(top, left) = {201, attr};
    at(top, left + width - 1) = {187, attr};
    at(top + 2, left) = {200, attr};
    at(top + 2, left + width - 1) = {188, attr};
    for (int c = left + 1; c < left + width - 1; ++c) {
      at(top, c) = {205, attr};
      at(top + 1, c) = {32, attr};
      at(top + 2, c) = {205, attr};
    }
    at(top + 1, left) = {186, attr};
    at(top + 1, left + width - 1) = {186, attr};
    return write(top + 1, left + 1, text, attr);
  }

 private:
  static size_t index(int row, int column) {
    return static_cast<size_t>((row - 1) * platform::kColumns + (column - 1));
  }
};

}  // namespace testing_support
