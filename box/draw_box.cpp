#include "box/draw_box.h"

#include "console/numbers.h"
#include "console/screen.h"
#include "console/strings.h"
#include "console/text_output.h"

namespace box {
namespace {

using namespace console;

// Parameters are single-precision numbers; the helpers take them widened to
// double so that expressions on them are evaluated exactly, as the number
// rules ask, and rounded only when stored.

// The six frame strings of one box.
struct FrameSet {
  TextVar topLeft, topRight, vertical, horizontal, bottomLeft, bottomRight;
};

// Writes the warning lines for unusable parameters; true when any was written.
bool box_report_bad_parameters(Number top, Number left, Number bottom, Number right, Number foreColor,
                         Number backColor, Number frameStyle) {
  Number badParameter = 0;
  if (CompareNumbers(top, bottom) >= 0 || CompareNumbers(left, right) >= 0 ||
      FindText("12", TrimLeft(NumberText(frameStyle))) == 0) {
    PrintLine(" ILLEGAL DRAW BOX COORDINATE PARAMETER INCLUDED - NO BOX DRAWN!");
    badParameter = -1;
  }
  if (CompareNumbers(foreColor, 0) < 0 || CompareNumbers(foreColor, 15) > 0 || CompareNumbers(backColor, 0) < 0 ||
      CompareNumbers(backColor, 15) > 0) {
    PrintLine(" ILLEGAL DRAW BOX COLOR PARAMETER INCLUDED - NO BOX DRAWN!");
    badParameter = -1;
  }
  return CompareNumbers(badParameter, -1) == 0;
}

// Single-line frame for style 1, double-line for any other accepted style.
void box_choose_frame(Number frameStyle, FrameSet& frame) {
  bool single = CompareNumbers(frameStyle, 1) == 0;
  AssignText(CharText(single ? 218 : 201), frame.topLeft);
  AssignText(CharText(single ? 191 : 187), frame.topRight);
  AssignText(CharText(single ? 179 : 186), frame.vertical);
  AssignText(CharText(single ? 196 : 205), frame.horizontal);
  AssignText(CharText(single ? 192 : 200), frame.bottomLeft);
  AssignText(CharText(single ? 217 : 188), frame.bottomRight);
}

// Full blocks drawn in the box colour, so every cell shows it whatever the
// background attribute.
void box_fill(double top, double left, double bottom, double right, double foreColor, double backColor) {
  if (CompareNumbers(backColor, 7) > 0) {
    SetColor(ToInteger(foreColor), ToInteger(backColor));
  } else {
    SetColor(ToInteger(backColor), ToInteger(foreColor));
  }
  Number row = top;
  do {
    MoveCursor(ToInteger(row), ToInteger(left));
    PrintLine(RepeatText(ToInteger(right - left + 1), "\xDB"));
    row = StoreNumber(row + 1);
  } while (CompareNumbers(bottom, row) >= 0);
}

// The frame lines along the edge of the box.
void box_draw_frame(double top, double left, double bottom, double right, const FrameSet& frame) {
  MoveCursor(ToInteger(top), ToInteger(left));
  PrintText(frame.topLeft);
  PrintLine(RepeatText(ToInteger(right - left - 1), frame.horizontal));
  MoveCursor(ToInteger(top), ToInteger(right));
  PrintLine(frame.topRight);
  Number row = StoreNumber(top + 1);
  do {
    MoveCursor(ToInteger(row), ToInteger(left));
    PrintLine(frame.vertical);
    MoveCursor(ToInteger(row), ToInteger(right));
    PrintLine(frame.vertical);
    row = StoreNumber(row + 1);
  } while (CompareNumbers(bottom, row) > 0);
  MoveCursor(ToInteger(bottom), ToInteger(left));
  PrintText(frame.bottomLeft);
  PrintLine(RepeatText(ToInteger(right - left - 1), frame.horizontal));
  MoveCursor(ToInteger(bottom), ToInteger(right));
  PrintLine(frame.bottomRight);
}

// The character of a screen cell for the shadow: a full block shows as a blank.
void box_read_shadow_cell(double row, double column, TextVar& into) {
  AssignText(CharText(ScreenCharAt(ToInteger(row), ToInteger(column), 0)), into);
  if (CompareText(into, CharText(219)) == 0) AssignText(CharText(32), into);
}

// Reprints the cells right of and below the box in light grey on black, so
// the text under the shadow stays readable.
void box_draw_shadow(double top, double left, double bottom, double right) {
  TextVar first, second;
  SetColor(7, 0);
  for (Number row = StoreNumber(top + 1); CompareNumbers(row, bottom) <= 0; row = StoreNumber(row + 1)) {
    MoveCursor(ToInteger(row), ToInteger(right + 1));
    box_read_shadow_cell(row, right + 1, first);
    box_read_shadow_cell(row, right + 2, second);
    PrintLine(JoinText(first, second));
  }
  AssignText("", first);
  for (Number column = StoreNumber(left + 1); CompareNumbers(column, right + 2) <= 0;
       column = StoreNumber(column + 1)) {
    box_read_shadow_cell(bottom + 1, column, second);
    JoinTextInto(first, first, second);
  }
  MoveCursor(ToInteger(bottom + 1), ToInteger(left + 1));
  PrintLine(first);
}

}  // namespace

void DrawBox(Number top, Number left, Number bottom, Number right, Number foreColor, Number backColor,
             Number frameStyle) {
  if (box_report_bad_parameters(top, left, bottom, right, foreColor, backColor, frameStyle)) return;
  FrameSet frame;
  box_choose_frame(frameStyle, frame);
  box_fill(top, left, bottom, right, foreColor, backColor);
  // A box two rows high or two columns wide, or smaller, is only a solid block.
  if (CompareNumbers(double{bottom} - top, 1) <= 0 || CompareNumbers(double{right} - left, 1) <= 0) return;
  SetColor(ToInteger(foreColor), ToInteger(backColor));
  box_draw_frame(top, left, bottom, right, frame);
  if (CompareNumbers(right, 77) >= 0 || CompareNumbers(bottom, 22) >= 0) return;
  box_draw_shadow(top, left, bottom, right);
}

}  // namespace box
