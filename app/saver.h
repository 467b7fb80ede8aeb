// The screen-saver logic: the main routine with its command-line decision,
// the help screen, the title screen with the message prompt, and the saver
// loop, and the unlock panel of a locked saver. Plain routines over the
// program's two values.
#pragma once

#include <cstdint>

#include "console/numbers.h"
#include "console/text.h"

namespace app {

// The text to show; after the main routine settles it, 1 to 72 characters.
extern console::TextVar message;
// 0 for colour output, -1 for monochrome (white on black).
extern console::Number monoMode;

// The credit text of the help screen's first line and the title panel.
inline constexpr const char* kCreditText = "(c) MEMOBAN developers";

// The main routine's command-line decision: the text is cut to
// kMessageLimit characters; its first two (or its only one) found in
// kMonochromeSwitches is monochrome, a first one found in kHelpSwitches the
// help screen.
inline constexpr int16_t kMessageLimit = 72;
inline constexpr const char* kMonochromeSwitches = "/M\xFE\\M";  // "/M", character 254, "\M"
inline constexpr const char* kHelpSwitches = "\\/?";

// The program's main routine, from its first statement to the saver loop;
// it ends the program on every road.
[[noreturn]] void MainRoutine();
// Writes the help screen and ends the program.
[[noreturn]] void ShowHelpScreen();
// Paints the title panel over the user's screen and reads the message.
void ShowTitleScreen();
// The saver: boxes at random places until a key is found, then the user's
// screen back and the end of the program. A locked run's key opens the
// unlock panel instead, and only the user's password ends it.
[[noreturn]] void RunSaverLoop();
// The unlock panel over a locked saver: true once the user's password was
// checked right; false, with the screen cleared, when it closed (Esc, or no
// key for a while).
bool RunUnlockPanel();

}  // namespace app
