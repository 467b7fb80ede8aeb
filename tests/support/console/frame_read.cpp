/*
 * Picks text and attributes out of the frames the fake display has kept, by position or by search.
 */
#include "tests/support/console/frame_read.h"

namespace testing_support {

using platform::FakePlatform;

std::string frame_span(const FakePlatform::ShownFrame& f, int row, int first, int last) {
  // Columns 3 to 5 become substr(2, 3), since the string counts from 0.
  return FakePlatform::frame_row(f, row).substr(first - 1, last - first + 1);
}

uint8_t frame_attr(const FakePlatform::ShownFrame& f, int row, int column) {
  return f.cells[(row - 1) * platform::kColumns + column - 1].attr;
}

std::string frame_row_with(const FakePlatform::ShownFrame& frame, std::string_view text) {
  for (int r = 1; r <= 23; ++r) {
    std::string row = FakePlatform::frame_row(frame, r);
    if (row.find(text) != std::string::npos) return row;
  }
  return {};
}

std::string shown_row_with(const FakePlatform& fake, std::string_view text) {
  for (const auto& f : fake.frames) {
    std::string row = frame_row_with(f, text);
    // An empty row means no match in this frame, so the search goes on to the next.
    if (!row.empty()) return row;
  }
  return {};
}

}  // namespace testing_support
