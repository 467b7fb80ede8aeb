// The saver's pictures for the side-by-side benchmark: the frames the real
// program presents on the fake platform (fixed time of day, so the same
// boxes in every run), and the box each frame shows, as a curses program
// would be told to draw it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bench {

using Frame = std::vector<platform::Cell>;  // kCellCount cells, row-major

// The frames the saver presents for `message`: the first one, then one per
// cycle (`cycles` of them); the hand-back frame is left out.
std::vector<Frame> saver_frames(const std::string& message, int cycles);

// One saver box: a three-row frame around " TEXT ", in one pair of colours.
struct SaverBox {
  int top = 1, left = 1;  // model row and column of the top-left corner, 1-based
  int width = 0;          // columns, corners included: the text's length + 4
  int foreground = 15;    // PC colour 0-15 of the frame and the text
  int background = 0;     // PC colour 0-7 behind them
  bool double_frame = false;
  std::vector<uint8_t> text;  // code page 437 codes of the message
};

// The box a saver frame shows; nullopt when it shows none.
std::optional<SaverBox> box_of_frame(const Frame& frame);

// Messages as a user types them (a run of one letter would flatter a
// renderer that repeats glyphs), cut to `length` characters, upper case as
// the saver shows them.
std::string message_of(size_t length);

}  // namespace bench
