// The modes the program sets while it owns the terminal, read back from
// libvterm: what the enter sequence sets shows, and the leave sequence gives
// every mode back, whatever a frame cut short left set.
#include "platform/terminal/output/terminal_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "tests/support/pty/terminal_state.h"

namespace {

using platform::TerminalCapabilities;
using testing_support::PtyTerminal;
using testing_support::terminal_left_changed;

// The unknown terminal's subset, with the cursor colour, the mouse and a keypad mode.
TerminalCapabilities subset_with_keypad() {
  TerminalCapabilities caps = platform::capabilities_read(nullptr, nullptr);
  caps.cursor_colour = true;
  caps.mouse = true;
  caps.keypad_on = "\x1b=";
  caps.keypad_off = "\x1b>";
  return caps;
}

bool listed(const std::vector<std::string>& changed, const std::string& what) {
  return std::find(changed.begin(), changed.end(), what) != changed.end();
}

// A terminal, and what its enter sequence shows as changed.
struct ModesCase {
  const char* name;
  TerminalCapabilities caps;
  std::vector<std::string> entered;
};

const std::vector<ModesCase>& modes_cases() {
  static const std::vector<ModesCase> cases = {
      {"the subset with cursor colour, mouse and keypad", subset_with_keypad(),
       {"on the alternate screen", "cursor hidden", "mouse reported", "bracketed paste on",
        "keypad in application mode", "autowrap off"}},
      {"xterm-256color", platform::capabilities_read("xterm-256color", nullptr),
       {"on the alternate screen", "cursor hidden", "mouse reported", "bracketed paste on",
        "cursor keys in application mode", "keypad in application mode", "autowrap off"}},
      {"linux, no alternate screen", platform::capabilities_read("linux", nullptr),
       {"cursor hidden", "mouse reported", "bracketed paste on", "autowrap off"}},
  };
  return cases;
}

// What a frame may leave set where a signal cuts it short: a scroll region,
// the line-drawing set shifted in, colours and blink, the cursor hidden or
// in another shape or colour (which the display then owes back).
struct Leftover {
  const char* name;
  const char* bytes;
  bool cursor_owed;  // the frames set the cursor's shape and colour
};
constexpr Leftover kFrameLeftovers[] = {
    {"a whole frame", "", false},
    {"region, line drawing, colours, cursor hidden", "\x1b[5;10r\x1b)0\x0e\x1b[5;91;44m\x1b[?25l", false},
    {"region, line drawing, colours, cursor shape", "\x1b[5;10r\x1b)0\x0e\x1b[5;91;44m\x1b[3 q\x1b[?25l", true},
    {"region, steady block, cursor colour", "\x1b[1;3r\x1b[2 q\x1b]12;rgb:aa/aa/aa\x07", true},
};

// The cursor given back as the terminal's own default, as where it does not tell the user's.
const platform::ModesOwed kCursorOwed{"\x1b[0 q", "\x1b]112\x07", ""};

TEST(TerminalModes, EnterSetsTheModesAndLeaveGivesEveryOneBack) {
  for (const ModesCase& c : modes_cases()) {
    SCOPED_TRACE(c.name);
    const platform::TerminalModes modes = platform::terminal_modes(c.caps);
    PtyTerminal entered;
    entered.prefill(modes.enter);
    const std::vector<std::string> changed = terminal_left_changed(entered);
    for (const std::string& mode : c.entered) EXPECT_TRUE(listed(changed, mode)) << "enter sets: " << mode;
    EXPECT_EQ(changed.size(), c.entered.size());
    for (const Leftover& leftover : kFrameLeftovers) {
      SCOPED_TRACE(leftover.name);
      const platform::ModesOwed owed = leftover.cursor_owed ? kCursorOwed : platform::ModesOwed{};
      PtyTerminal left;
      left.prefill(modes.enter + leftover.bytes + platform::terminal_modes(c.caps, owed).leave);
      EXPECT_EQ(terminal_left_changed(left), std::vector<std::string>{});
    }
  }
}

// rxvt-unicode shows the cursor whenever it switches screens, so the
// cursor hidden before the switch would show on the saver's black page:
// played here by showing it after each switch of the enter sequence.
TEST(TerminalModes, TheCursorStaysHiddenWhereTheSwitchToTheAlternateScreenShowsIt) {
  for (const char* term : {"xterm-256color", "rxvt-unicode-256color", "screen"}) {
    SCOPED_TRACE(term);
    const TerminalCapabilities caps = platform::capabilities_read(term, nullptr);
    const platform::TerminalModes modes = platform::terminal_modes(caps);
    std::string shown_on_switch = modes.enter;
    const size_t at = shown_on_switch.find(caps.alternate_enter);
    ASSERT_NE(at, std::string::npos);
    shown_on_switch.insert(at + caps.alternate_enter.size(), "\x1b[?25h");
    PtyTerminal entered;
    entered.prefill(shown_on_switch);
    EXPECT_FALSE(entered.cursor_visible());
    // Hidden after the switch only: before it as well is six bytes for nothing.
    EXPECT_EQ(modes.enter.find("\x1b[?25l"), modes.enter.rfind("\x1b[?25l"));
  }
  // Where GNU screen's blanker stays on the screen it is given, the cursor
  // is still hidden before the first frame.
  const TerminalCapabilities caps = platform::capabilities_read("screen", nullptr);
  PtyTerminal blanker;
  blanker.prefill(platform::terminal_modes(caps, {}, platform::ModesHandBack::ScreenBlanker).enter);
  EXPECT_FALSE(blanker.cursor_visible());
}

// The cursor's shape and colour and the title go back only where the run
// changed them, as the user had them, after everything else.
TEST(TerminalModes, WhatTheRunCameToOweIsGivenBackLast) {
  const TerminalCapabilities caps = platform::capabilities_read("xterm-256color", nullptr);
  const platform::TerminalModes none = platform::terminal_modes(caps);
  EXPECT_EQ(none.leave.find(" q"), std::string::npos);
  EXPECT_EQ(none.leave.find("\x1b]"), std::string::npos);
  const platform::ModesOwed owed{"\x1b[2 q", "\x1b]112\x07", "\x1b[23;0t"};
  const platform::TerminalModes modes = platform::terminal_modes(caps, owed);
  EXPECT_EQ(modes.enter, none.enter);
  EXPECT_EQ(modes.leave, none.leave + "\x1b[2 q\x1b]112\x07\x1b[23;0t");
  PtyTerminal left;
  left.prefill(modes.enter + "\x1b[6 q" + modes.leave);
  EXPECT_EQ(left.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_FALSE(left.cursor_blink());  // the user's steady block, not the default blinking one
}

// The terminal's answer to DECRQSS of the cursor shape, as the bytes that
// set it again; anything but a shape 0-6 is no answer.
TEST(TerminalModes, TheUsersCursorShapeIsReadFromTheTerminalsAnswer) {
  EXPECT_EQ(platform::modes_cursor_style_from("2 q"), "\x1b[2 q");  // xterm's steady block
  EXPECT_EQ(platform::modes_cursor_style_from("6 q"), "\x1b[6 q");
  EXPECT_EQ(platform::modes_cursor_style_from("0 q"), "\x1b[0 q");
  for (const char* refused : {"7 q", "2q", "2 m", "12 q", "", "2 q\x1b", "x q"}) {
    EXPECT_EQ(platform::modes_cursor_style_from(refused), std::nullopt) << refused;
  }
}

}  // namespace
