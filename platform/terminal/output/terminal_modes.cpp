#include "platform/terminal/output/terminal_modes.h"

#include <string_view>

namespace platform {
namespace {

// One mode: the bytes that set it, the bytes that undo it, and whether this
// terminal gets it. Set in table order, undone in the reverse order.
struct ModeRow {
  std::string_view enter;
  std::string_view leave;
  bool (*applies)(const TerminalCapabilities&);
  bool entry_bytes = false;  // the bytes are the entry's own (alternate_enter/leave), not these
  bool screen_undoes = false;  // GNU screen undoes it itself when it ends its blanker
  bool sent_after_switch = false;  // where the alternate screen is entered, a later row sends it instead
};

bool always(const TerminalCapabilities&) { return true; }
bool has_alternate_screen(const TerminalCapabilities& caps) { return caps.alternate_screen; }
bool has_scroll_region(const TerminalCapabilities& caps) { return caps.scroll_region; }
bool has_cursor_visibility(const TerminalCapabilities& caps) { return caps.cursor_visibility; }
bool has_mouse(const TerminalCapabilities& caps) { return caps.mouse; }
bool has_alternate_cursor(const TerminalCapabilities& caps) { return caps.alternate_screen && caps.cursor_visibility; }

constexpr ModeRow kModeRows[] = {
    // The cursor hidden before anything is drawn, so no frame is written
    // under its eyes; the frames show it where the model does. Where the
    // alternate screen is entered it is hidden right after the switch
    // instead (below), which nothing is drawn before either.
    {"\x1b[?25l", "\x1b[?25h", has_cursor_visibility, false, true, true},
    // The alternate screen next, so leaving it brings the user's screen
    // back with their cursor where it was: the entry's own switch.
    {"", "", has_alternate_screen, true},
    // rxvt-unicode shows the cursor again whenever it switches screens: it
    // is hidden once more on the alternate one (and shown by the first row).
    {"\x1b[?25l", "", has_alternate_cursor},
    // The frames set scroll regions; resetting it also homes the cursor, so
    // it goes back before the alternate screen is left.
    {"", "\x1b[r", has_scroll_region, false, true},
    // Autowrap off: the renderer writes the last column, bottom-right corner
    // included, without the terminal moving on or scrolling. (In GNU
    // screen's blanker it stays on: there the bottom-right cell relies on
    // the terminal's pending wrap, as every terminal met has it.)
    {"\x1b[?7l", "\x1b[?7h", always},
    // Mouse buttons and the wheel reported, in the SGR form where the
    // terminal knows it: a click ends the saver, and neither the wheel's
    // arrow keys (VTE, kitty) nor st's Ctrl+Y and Ctrl+E reach the prompt.
    {"\x1b[?1000h", "\x1b[?1000l", has_mouse},
    {"\x1b[?1006h", "\x1b[?1006l", has_mouse},
    // Bracketed paste: pasted text arrives marked and is never taken for keys.
    {"\x1b[?2004h", "\x1b[?2004l", always},
    // The frames may leave the line-drawing set designated as G1; only G0,
    // as ASCII, is selected afterwards.
    {"", "\x0f\x1b(B", always, false, true},
    // Colours and attributes the frames set.
    {"", "\x1b[0m", always, false, true},
};

}  // namespace

std::optional<std::string> modes_cursor_style_from(std::string_view answer) {
  if (answer.size() != 3 || answer[0] < '0' || answer[0] > '6' || answer.substr(1) != " q") return std::nullopt;
  return "\x1b[" + std::string(1, answer[0]) + " q";
}

TerminalModes terminal_modes(const TerminalCapabilities& capabilities, const ModesOwed& owed, ModesHandBack hand_back) {
  // GNU screen closes its blanker's terminal before it signals the blanker
  // to end, so none of the leave bytes arrives: the blanker sets only what
  // screen undoes itself. The page goes to the user's terminal as it is,
  // which screen repaints, and no key comes (screen takes them all).
  const bool blanker = hand_back == ModesHandBack::ScreenBlanker;
  const auto set = [&](const ModeRow& row) { return row.applies(capabilities) && (row.screen_undoes || !blanker); };
  const bool switching = has_alternate_screen(capabilities) && !blanker;
  TerminalModes modes;
  for (const ModeRow& row : kModeRows) {
    if (!set(row) || (row.sent_after_switch && switching)) continue;
    modes.enter += row.entry_bytes ? capabilities.alternate_enter : row.enter;
  }
  // Keypad transmit: some terminals (st) send their listed key strings for
  // Insert, Delete and Ctrl+End only in this mode. Its bytes are the entry's own.
  if (!blanker) {
    modes.enter += capabilities.keypad_on;
    modes.leave += capabilities.keypad_off;
  }
  for (auto row = std::rbegin(kModeRows); row != std::rend(kModeRows); ++row) {
    if (set(*row)) modes.leave += row->entry_bytes ? capabilities.alternate_leave : row->leave;
  }
  // The frames' cursor shape and colour and the saver's title, given back
  // as the user had them, only where the run changed them; last, as some
  // terminals (libvterm) bring a shape back with the cursor the alternate
  // screen saved.
  modes.leave += owed.cursor_style;
  modes.leave += owed.cursor_colour;
  modes.leave += owed.title;
  return modes;
}

}  // namespace platform
