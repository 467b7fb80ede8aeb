// Reading back the frames a program put on the fake display.
#pragma once

#include <string>

#include "platform/fake/fake_platform.h"

namespace testing_support {

// Columns first..last (1-based) of a row of a frame, as code page 437 codes.
inline std::string frame_span(const platform::FakePlatform::ShownFrame& f, int row, int first, int last) {
  return platform::FakePlatform::frame_row(f, row).substr(first - 1, last - first + 1);
}

// The attribute of a cell of a frame.
inline uint8_t frame_attr(const platform::FakePlatform::ShownFrame& f, int row, int column) {
  return f.cells[(row - 1) * platform::kColumns + column - 1].attr;
}

}  // namespace testing_support
