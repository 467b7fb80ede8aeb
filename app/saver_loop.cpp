#include "app/saver.h"
#include "box/draw_box.h"
#include "console/keyboard.h"
#include "console/random_timing.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/strings.h"
#include "console/text_output.h"
#include "console/unlock.h"

namespace app {

using namespace console;

namespace {

constexpr int32_t kPauseSeconds = 4;

// One box of the saver: where it stands and how it looks.
struct SaverBox {
  Number top, left, bottom, right, foreColor, backColor, frameStyle;
};

// Draws the place, colours and frame style of the next box, in that order.
SaverBox saver_draw_random_box(Number messageLength) {
  SaverBox b;
  b.top = StoreNumber(Floor(double{RandomFraction()} * 21 + 1));
  b.left = StoreNumber(Floor((75 - double{messageLength}) * RandomFraction() + 1));
  b.bottom = StoreNumber(double{b.top} + 2);
  b.right = StoreNumber(double{b.left} + messageLength + 3);
  if (CompareNumbers(monoMode, 0) != 0) {
    b.foreColor = 15;
    b.backColor = 0;
  } else {
    b.foreColor = StoreNumber(Floor(double{RandomFraction()} * 8 + 8));
    b.backColor = StoreNumber(Floor(double{RandomFraction()} * 8));
  }
  b.frameStyle = StoreNumber(Floor(double{RandomFraction()} * 2 + 1));
  return b;
}

// Blanks exactly the box's cells, black on black; the shadow stays.
void saver_wipe_box(const SaverBox& b, Number messageLength) {
  SetColor(0, 0);
  for (Number row = b.top; CompareNumbers(row, b.bottom) <= 0; row = StoreNumber(double{row} + 1)) {
    MoveCursor(ToInteger(row), ToInteger(b.left));
    PrintSpaces(ToInteger(double{messageLength} + 4));
  }
}

}  // namespace

void RunSaverLoop() {
  Number messageLength = TextLength(message);
  Number keepRunning = -1;
  // A passer-by reads the message in the task bar and the tab list too.
  SetWindowTitle(message);
  ClearScreen();
  while (CompareNumbers(keepRunning, 0) != 0) {
    SaverBox b = saver_draw_random_box(messageLength);
    box::DrawBox(b.top, b.left, b.bottom, b.right, b.foreColor, b.backColor, b.frameStyle);
    MoveCursor(ToInteger(double{b.top} + 1), ToInteger(double{b.left} + 1));
    SetColor(ToInteger(b.foreColor), ToInteger(b.backColor));
    PrintLine(JoinText(JoinText(" ", message), " "));
    SetColor(15, 0);
    keepRunning = 0;
    PauseSeconds(kPauseSeconds);
    if (CompareText(PollKey(), "") == 0) keepRunning = -1;
    // Locked: the key opens the unlock panel, and the boxes go on unless
    // the password was right.
    if (CompareNumbers(keepRunning, 0) == 0 && LockHeld() && !RunUnlockPanel()) keepRunning = -1;
    if (CompareNumbers(keepRunning, 0) != 0) saver_wipe_box(b, messageLength);
  }
  ClearScreen();
  CopyPage(1, 0);
  SetScreenMode(0, 1, 0, 0);
  MoveCursor(24, 1);
  EndProgram();
}

}  // namespace app
