// The one thing the program's entry point needs from the terminal binding:
// the real platform, configured from the environment. Kept apart from
// terminal_platform.h so that no system header of the binding (termios,
// signals) reaches the code that only starts the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The platform the program runs on: the terminal, from the environment.
// Closed standard descriptors are opened on /dev/null first. With `lock`
// the run is locked (`--lock`): only that check ends the saver.
std::unique_ptr<Platform> MakeTerminalPlatform(std::unique_ptr<Authenticator> lock = nullptr);

// The arguments after the program name as code page 437 text, decoded by
// the locale's character set (see input/command_line.h).
std::vector<std::string> ArgumentsFromLocale(std::vector<std::string> arguments);

// True when the locale's character set is UTF-8: the system's own text
// (PAM's messages, the user's name) is in it.
bool LocaleIsUtf8();

}  // namespace platform
