// The keyboard and the command line.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "console/text.h"
#include "platform/platform.h"

namespace console {

// The text after the program name: arguments joined with single blanks,
// leading blanks skipped, a-z upper-cased.
Text CommandLineText(std::source_location where = std::source_location::current());
// The text CommandLineText gives for `arguments`, for a decision taken
// before the run starts.
std::string CommandLineTextOf(const std::vector<std::string>& arguments);

// The next key: "" when none is waiting, one byte for a character key, a zero
// byte and the scan code for an extended key, two zero bytes for the break
// key. With standard input redirected: its next byte; its end ends the program.
Text PollKey(std::source_location where = std::source_location::current());

// --- for the other console modules ------------------------------------------

// The next entry of the keyboard buffer; wait = true blocks (after putting
// the screen on the display) until there is one.
std::optional<platform::KeyEntry> keyboard_take(bool wait);
// True when a key entry can be read without waiting.
bool keyboard_ready();
// Drops every waiting entry.
void keyboard_discard();

}  // namespace console
