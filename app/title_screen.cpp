#include "app/saver.h"
#include "box/draw_box.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "console/strings.h"
#include "console/text_output.h"

namespace app {

using namespace console;

namespace {

// Colour-mode tests are made on the bitwise complement of monoMode as a
// whole number: true for 0, false for -1.
bool title_colour_mode() { return ~ToInteger(monoMode) != 0; }

}  // namespace

void ShowTitleScreen() {
  if (!title_colour_mode()) {
    box::DrawBox(5, 25, 11, 55, 15, 0, 1);
  } else {
    box::DrawBox(5, 25, 11, 55, 14, 4, 1);
  }
  MoveCursor(7, 30);
  if (title_colour_mode()) SetColor(15, 4);
  PrintLine("Memoban Away Notifier");
  MoveCursor(9, 29);
  if (title_colour_mode()) SetColor(11, 4);
  PrintLine(kCreditText);
  SetColor(15, 0);
  for (int16_t row = 12; row <= 17; ++row) {
    MoveCursor(row, 1);
    PrintSpaces(79);
  }
  MoveCursor(14, 1);
  PrintLine("Enter your message below (maximum of 72 characters - no commas allowed)");
  if (title_colour_mode()) SetColor(14, 0);
  AssignText(InputText(": "), message);
  SetColor(15, 0);
}

}  // namespace app
