#include "bench/saver_boxes.h"

#include "app/saver.h"
#include "console/run_program.h"
#include "platform/fake/fake_platform.h"

namespace bench {

using platform::Cell;
using platform::kColumns;
using platform::kRows;

std::vector<Frame> saver_frames(const std::string& message, int cycles) {
  platform::FakePlatform fake;
  fake.set_time_of_day(9, 30, 15, 25);
  // Every pause runs its full time; the key comes during the last one.
  fake.add_character('k', static_cast<int64_t>((cycles + 0.5) * 4.0096 * platform::FakePlatform::kSecond));
  console::RunProgram(fake, {message}, app::MainRoutine);
  std::vector<Frame> frames;
  for (const auto& frame : fake.frames) frames.push_back(frame.cells);
  if (!frames.empty()) frames.pop_back();  // the user's screen handed back
  return frames;
}

namespace {

Cell cell_at(const Frame& frame, int row, int column) {
  return frame[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
}

// The top-left corner of a box whose bottom-left corner is two rows down.
bool box_corner_at(const Frame& frame, int row, int column) {
  const uint8_t ch = cell_at(frame, row, column).ch;
  if (row + 2 > kRows || (ch != 218 && ch != 201)) return false;
  return cell_at(frame, row + 2, column).ch == (ch == 218 ? 192 : 200);
}

}  // namespace

std::optional<SaverBox> box_of_frame(const Frame& frame) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!box_corner_at(frame, row, column)) continue;
      const Cell corner = cell_at(frame, row, column);
      SaverBox box{row, column, 0, corner.attr & 15, (corner.attr >> 4) & 7, corner.ch == 201, {}};
      const uint8_t top_right = box.double_frame ? 187 : 191;
      int right = column + 1;
      while (right < kColumns && cell_at(frame, row, right).ch != top_right) ++right;
      box.width = right - column + 1;
      for (int c = column + 2; c <= right - 2; ++c) box.text.push_back(cell_at(frame, row + 1, c).ch);
      return box;
    }
  }
  return std::nullopt;
}

std::string message_of(size_t length) {
  static const std::string kText =
      "BACK IN TEN MINUTES - GONE TO THE CANTEEN FOR LUNCH; CALL 4471 IF URGENT, OR LEAVE A NOTE ON THE DESK";
  if (length == 1) return "X";  // a one-character message: a mark, not a word cut short
  return kText.substr(0, length);
}

}  // namespace bench
