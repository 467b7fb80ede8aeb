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

// The unknown terminal's subset, with the cursor colour and a keypad mode.
TerminalCapabilities subset_with_keypad() {
  TerminalCapabilities caps = platform::capabilities_read(nullptr, nullptr);
  caps.cursor_colour = true;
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
      {"the subset with cursor colour and keypad", subset_with_keypad(),
       {"on the alternate screen", "cursor colour set", "bracketed paste on", "keypad in application mode",
        "autowrap off"}},
      {"xterm-256color", platform::capabilities_read("xterm-256color", nullptr),
       {"on the alternate screen", "cursor colour set", "bracketed paste on", "cursor keys in application mode",
        "keypad in application mode", "autowrap off"}},
      {"linux, no alternate screen", platform::capabilities_read("linux", nullptr),
       {"bracketed paste on", "autowrap off"}},
  };
  return cases;
}

// What a frame may leave set where a signal cuts it short: a scroll region,
// the line-drawing set shifted in, colours and blink, the cursor hidden or
// in another shape.
struct Leftover {
  const char* name;
  const char* bytes;
};
constexpr Leftover kFrameLeftovers[] = {
    {"a whole frame", ""},
    {"region, line drawing, colours, cursor hidden", "\x1b[5;10r\x1b)0\x0e\x1b[5;91;44m\x1b[3 q\x1b[?25l"},
    {"region, steady block", "\x1b[1;3r\x1b[2 q"},
};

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
      PtyTerminal left;
      left.prefill(modes.enter + leftover.bytes + modes.leave);
      EXPECT_EQ(terminal_left_changed(left), std::vector<std::string>{});
    }
  }
}

}  // namespace
