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
};

bool always(const TerminalCapabilities&) { return true; }
bool has_scroll_region(const TerminalCapabilities& caps) { return caps.scroll_region; }
bool has_cursor_visibility(const TerminalCapabilities& caps) { return caps.cursor_visibility; }
bool has_cursor_colour(const TerminalCapabilities& caps) { return caps.cursor_colour; }

constexpr ModeRow kModeRows[] = {
    // The frames set scroll regions; resetting it also homes the cursor, so
    // it goes back before the alternate screen is left.
    {"", "\x1b[r", has_scroll_region},
    // Autowrap off: the renderer writes the last column, bottom-right corner
    // included, without the terminal moving on or scrolling.
    {"\x1b[?7l", "\x1b[?7h", always},
    // The frames choose the cursor's shape; the terminal's own comes back.
    {"", "\x1b[0 q", always},
    {"", "\x1b[?25h", has_cursor_visibility},
    // The cursor in the model's light grey, so it shows on the black page
    // even where the user's theme draws it black.
    {"\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07", has_cursor_colour},
    // Bracketed paste: pasted text arrives marked and is never taken for keys.
    {"\x1b[?2004h", "\x1b[?2004l", always},
    // The frames may leave the line-drawing set designated as G1; only G0,
    // as ASCII, is selected afterwards.
    {"", "\x0f\x1b(B", always},
    // Colours and attributes the frames set.
    {"", "\x1b[0m", always},
};

}  // namespace

TerminalModes terminal_modes(const TerminalCapabilities& capabilities) {
  TerminalModes modes;
  // The alternate screen first, so leaving it (last) brings the user's
  // screen back with their cursor where it was. Its bytes are the entry's own.
  if (capabilities.alternate_screen) modes.enter += capabilities.alternate_enter;
  for (const ModeRow& row : kModeRows) {
    if (row.applies(capabilities)) modes.enter += row.enter;
  }
  // Keypad transmit: some terminals (st) send their listed key strings for
  // Insert, Delete and Ctrl+End only in this mode. Its bytes are the entry's own.
  modes.enter += capabilities.keypad_on;
  modes.leave += capabilities.keypad_off;
  for (auto row = std::rbegin(kModeRows); row != std::rend(kModeRows); ++row) {
    if (row->applies(capabilities)) modes.leave += row->leave;
  }
  if (capabilities.alternate_screen) modes.leave += capabilities.alternate_leave;
  return modes;
}

}  // namespace platform
