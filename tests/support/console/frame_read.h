// Reading back the frames a program put on the fake display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"

namespace testing_support {

// Columns first..last (1-based) of a row of a frame, as code page 437 codes.
std::string frame_span(const platform::FakePlatform::ShownFrame& f, int row, int first, int last);

// The attribute of a cell of a frame.
uint8_t frame_attr(const platform::FakePlatform::ShownFrame& f, int row, int column);

// The first of rows 1-23 (where a saver box stands) of `frame` that holds
// `text`, or "".
std::string frame_row_with(const platform::FakePlatform::ShownFrame& frame, std::string_view text);
// The same in the first frame shown that has one.
std::string shown_row_with(const platform::FakePlatform& fake, std::string_view text);

}  // namespace testing_support
