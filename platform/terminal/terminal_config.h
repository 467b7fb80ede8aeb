// How the terminal platform is configured: the descriptors, and what the
// environment decides where the configuration leaves it open (the terminal's
// capabilities from TERM and COLORTERM, the output encoding from the locale).
#pragma once

#include <optional>

#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/output/renderer.h"
#include "platform/terminal/readback/screen_source.h"

namespace platform {

struct TerminalConfig {
  int tty_fd = -1;                 // the terminal to draw on and read keys from; -1: open /dev/tty
  int stdin_fd = 0;                // standard input
  int stdout_fd = 1;               // standard output
  std::optional<bool> utf8;        // glyphs as UTF-8; nullopt: from the locale's character set
  std::optional<bool> truecolor;   // 24-bit colour; nullopt: from the capabilities
  // What the terminal can do; nullopt: read from TERM's terminfo entry and COLORTERM.
  std::optional<TerminalCapabilities> capabilities;
  // The terminal is asked what it really does before the first frame
  // (terminal_queries.h); false: the entry is taken at its word, as a test
  // that reads every byte the platform writes wants.
  bool queries = true;
  // Where the screen the terminal shows at start is read back from;
  // nullopt: nowhere (page 0 starts blank).
  std::optional<ScreenSources> screen_sources;
};

// The capabilities a configuration stands for, the environment deciding
// what it leaves open.
TerminalCapabilities terminal_capabilities(const TerminalConfig& config);

// True when the locale's character set (from the environment) is UTF-8.
// Sets the character-type locale from the environment.
bool locale_is_utf8();

// The render options for a configuration and its terminal's capabilities:
// glyphs as UTF-8 where the configuration or else the locale says so; the
// user's background as the environment tells it (COLORFGBG, the Linux console).
RenderOptions terminal_render_options(const TerminalConfig& config, const TerminalCapabilities& capabilities);

}  // namespace platform
