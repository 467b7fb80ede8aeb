// The terminal's window title while the saver runs: the bytes that set it
// to the message, and the bytes that give the user's title back, either by
// the terminal's title stack or by writing a title read back at start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// How the user's title can be given back on this terminal.
enum class TitleWay : uint8_t {
  Untouched,  // it cannot: the title is never set
  Stack,      // the terminal keeps a title stack (CSI 22;0 t pushes, CSI 23;0 t pops)
  Rewrite,    // the title was read back at start (tmux's pane title) and is written again
};

// The way back a terminal has by what it says it is (XTVERSION's text):
// the stack for xterm and kitty, where it was tried; nothing elsewhere
// (rxvt-unicode and st ignore CSI 22/23 t, and nothing else tells).
TitleWay title_way_of(std::string_view version);

// The bytes that set the title (OSC 2) to `text`, code page 437 codes shown
// as their glyphs (UTF-8, or the nearest ASCII), no code ever a control;
// pushed on the stack first where the way back is the stack.
std::string title_set(std::span<const uint8_t> text, bool utf8, TitleWay way);
// The bytes that give the user's title back after title_set: the pop, or
// `user_title` (as read back, UTF-8) written again without its controls.
std::string title_give_back(TitleWay way, std::string_view user_title);

}  // namespace platform
