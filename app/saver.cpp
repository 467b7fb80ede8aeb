/*
 * Settles message and monoMode from the command line, then leaves them to the help screen, the
 * title prompt and the saver loop.
 */
#include "app/saver.h"

#include "console/keyboard.h"
#include "console/random_timing.h"
#include "console/screen.h"
#include "console/strings.h"

namespace app {

using namespace console;

TextVar message;
Number monoMode = 0;

namespace {

const Text kDefaultMessage("I'm away from my desk...Be back soon!");

}  // namespace

void MainRoutine() {
  SetScreenMode(0, 1, 0, 0);
  // The screen as the user left it; the saver puts it back at the end.
  CopyPage(0, 1);
  SeedRandom(SecondsSinceMidnight());
  AssignText(TrimRight(LeftText(CommandLineText(), kMessageLimit)), message);
  monoMode = 0;
  if (FindText(kMonochromeSwitches, LeftText(message, 2)) > 0 && TextLength(message) > 0) {
    // The value must be -1, not 1: the title screen tests the complement, and ~1 is not 0.
    // Emptying message then opens the prompt.
    monoMode = -1;
    AssignText("", message);
  } else if (FindText(kHelpSwitches, LeftText(message, 1)) > 0 && TextLength(message) > 0) {
    ShowHelpScreen();
  }
  SetColor(15, 0);
  if (TextLength(message) == 0) ShowTitleScreen();
  // The prompt may have replaced message, so the limit is applied again; RunSaverLoop places boxes
  // by 75 - length, which 72 leaves at 3.
  AssignText(TrimLeft(TrimRight(LeftText(message, kMessageLimit))), message);
  if (TextLength(message) == 0) AssignText(kDefaultMessage, message);
  RunSaverLoop();
}

}  // namespace app
