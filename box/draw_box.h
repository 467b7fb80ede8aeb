// The framed box with drop shadow: a solid block in the box colour, a single-
// or double-line frame along its edge and, where there is room, a light grey
// shadow one row below and two columns to the right.
#pragma once

#include "console/numbers.h"

namespace box {

// Draws the box with frame lines at rows top and bottom and columns left and
// right. Unusable parameters are answered with a warning line instead.
void DrawBox(console::Number top, console::Number left, console::Number bottom, console::Number right,
             console::Number foreColor, console::Number backColor, console::Number frameStyle);

}  // namespace box
