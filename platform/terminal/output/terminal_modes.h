// The modes the program sets on the terminal while it owns it, and the
// bytes that undo them, built from one table so the two stay in step. The
// hand-back and every signal handler send the same undoing bytes.
#pragma once

#include <string>

#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace platform {

struct TerminalModes {
  std::string enter;  // sent before the first frame and after a resume
  std::string leave;  // undoes `enter` and whatever the frames left set, in the order the terminal needs
};

// The modes for a terminal with these capabilities.
TerminalModes terminal_modes(const TerminalCapabilities& capabilities);

}  // namespace platform
