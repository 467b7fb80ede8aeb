// The modes the program sets on the terminal while it owns it, and the
// bytes that undo them, built from one table so the two stay in step. The
// hand-back and every signal handler send the same undoing bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace platform {

struct TerminalModes {
  std::string enter;  // sent before the first frame and after a resume
  std::string leave;  // undoes `enter` and whatever the frames left set, in the order the terminal needs
};

// The bytes that give the terminal's own cursor shape (DECSCUSR 0) and
// colour (OSC 112) back, where it did not say what the user's are.
inline constexpr std::string_view kCursorStyleOwn = "\x1b[0 q";
inline constexpr std::string_view kCursorColourOwn = "\x1b]112\x07";

// What the run changed beyond the modes, known only as it goes on, and the
// bytes that give each back as the user had it.
struct ModesOwed {
  std::string cursor_style;  // the user's cursor shape (DECSCUSR); empty: the frames never set one
  std::string cursor_colour; // the user's cursor colour (OSC 12 or OSC 112); empty: never set
  std::string title;         // the user's window title; empty: never set
  friend bool operator==(const ModesOwed&, const ModesOwed&) = default;
};

// The bytes that give the user's cursor shape back, from the terminal's
// answer to DECRQSS of DECSCUSR after its "1$r" ("2 q": CSI 2 SP q);
// nullopt for anything but a shape 0-6.
std::optional<std::string> modes_cursor_style_from(std::string_view answer);

// Who gives the terminal back at the end: the program, with the leave
// bytes, or GNU screen, which ends the program when it runs as its blanker.
enum class ModesHandBack : uint8_t { Program, ScreenBlanker };

// The modes for a terminal with these capabilities, and what is owed back.
TerminalModes terminal_modes(const TerminalCapabilities& capabilities, const ModesOwed& owed = {},
                             ModesHandBack hand_back = ModesHandBack::Program);

}  // namespace platform
