// Terminal capability sets built by hand, for the renderer's tests and
// benchmarks: the same facts whatever terminfo database the machine has.
#pragma once

#include "platform/terminal/output/renderer.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace testing_support {

// Everything the renderer can use: erase with the current background
// (bce), ECH, REP of any glyph, HPA/VPA, 256 colours (an xterm).
inline platform::TerminalCapabilities capabilities_full() {
  platform::TerminalCapabilities caps;
  caps.name = "xterm-256color";
  caps.known = true;
  caps.back_colour_erase = true;
  caps.erase_characters = true;
  caps.repeat_character = true;
  caps.repeat_other = true;
  caps.horizontal_position = true;
  caps.vertical_position = true;
  caps.colours = 256;
  return caps;
}

// None of bce, ECH, REP, HPA or VPA, 8 colours: the unknown terminal's subset.
inline platform::TerminalCapabilities capabilities_none() { return platform::TerminalCapabilities{}; }

// The full set with 24-bit colour.
inline platform::TerminalCapabilities capabilities_truecolor() {
  platform::TerminalCapabilities caps = capabilities_full();
  caps.truecolor = true;
  return caps;
}

// Render options: UTF-8 glyphs, or the line-drawing set and ASCII; the
// user's background, for the page left at the end (nullopt: not known).
inline platform::RenderOptions render_options(bool utf8, platform::TerminalCapabilities caps,
                                              std::optional<uint32_t> user_background = std::nullopt) {
  return platform::RenderOptions{utf8, std::move(caps), user_background};
}

}  // namespace testing_support
