// The terminal's own state after a program ended, read from the emulator:
// its modes as the emulator keeps them and, where libvterm 0.1 does not
// expose a mode, as its behaviour shows it (the bytes it sends for a key or a
// paste, where text written after the end lands). Never compared with the
// bytes the program sent to restore it, so a mode that the program forgets
// to undo shows even when its restore string looks right.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"

namespace testing_support {

// What is not as a freshly started terminal has it, one short line each
// ("autowrap off", "bracketed paste on", ...); empty when everything is back:
// the normal screen, the cursor visible in its default shape and colour,
// autowrap on, bracketed paste off, cursor keys and keypad not in
// application mode, the whole screen as the scroll region, the default
// colours and the ASCII character set. Writes onto the emulator's screen and
// presses keys on it: read the screen first.
std::vector<std::string> terminal_left_changed(PtyTerminal& terminal);

}  // namespace testing_support
