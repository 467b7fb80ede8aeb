// What the terminal can do, read from its terminfo entry (TERM) with the
// terminfo library alone, or built by hand in tests. The renderer keeps its
// own byte-exact sequences; these facts only decide which of them it may send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/input/key_table.h"  // TerminalKeyString

namespace platform {

// The facts, with the defaults of the conservative VT100/ANSI subset that an
// unset or unknown TERM gets.
struct TerminalCapabilities {
  std::string name;               // TERM as found; empty: TERM is unset
  bool known = false;             // terminfo has an entry for `name`; false: the subset below
  bool cursor_addressing = true;  // cup: the cursor can be placed anywhere; false: the program refuses
  // smcup/rmcup: a second screen to draw on, whose leaving brings the user's
  // screen back; false: the program draws on the normal screen.
  bool alternate_screen = true;
  // The bytes that switch to it and back: the entry's own smcup and rmcup,
  // with ESC 7 before and ESC 8 after where the entry's switch does not keep
  // the cursor itself (?47h or ?1047h without a save). Empty when there is
  // no alternate screen.
  std::string alternate_enter = "\x1b[?1049h";
  std::string alternate_leave = "\x1b[?1049l";
  bool back_colour_erase = false;  // bce: erasing fills with the current background, not the default one
  bool erase_characters = false;   // ech: CSI n X
  bool erase_line = true;          // el: CSI K
  bool erase_display = true;       // ed: CSI J
  // CSI n b repeats the glyph before it: an ASCII one, another one (a frame
  // line). Entries lie both ways about it, so both stay false until the
  // terminal has shown it (terminal_queries.h); the entry's rep is not read.
  bool repeat_character = false;
  bool repeat_other = false;
  bool horizontal_position = false;  // hpa: CSI n G
  bool vertical_position = false;    // vpa: CSI n d
  bool scroll_region = true;       // csr: CSI t;b r
  bool cursor_visibility = true;   // civis/cnorm: CSI ?25 l/h
  int colours = 8;                 // colors#: 0 (none listed), 8 (bright foregrounds in bold), 16, 256, ...
  bool line_drawing = true;        // acsc lists the DEC line-drawing glyphs the renderer uses
  bool truecolor = false;          // 24-bit colour: RGB or Tc in the entry, or COLORTERM
  bool cursor_colour = false;      // OSC 12 sets and OSC 112 resets the cursor colour (Cs/Cr)
  // kmous: the terminal reports mouse buttons and the wheel (CSI ?1000h, in
  // the SGR form of CSI ?1006h where it knows it, else in the old CSI M form).
  bool mouse = false;
  std::string keypad_on;           // smkx as listed (padding removed); empty: none
  std::string keypad_off;          // rmkx as listed (padding removed); empty: none
  std::vector<TerminalKeyString> keys;  // the listed key strings, in table order
  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

// Reads the entry of `term` (nullptr: TERM unset) from the terminfo
// database; `colorterm` is COLORTERM (nullptr: unset). An unset or unknown
// TERM gives the conservative subset with `known` false.
TerminalCapabilities capabilities_read(const char* term, const char* colorterm);

// True when TERM names the Linux console ("linux", "linux-16color", ...):
// it prints an OSC it does not know as text, and its background is black.
bool term_is_linux_console(std::string_view term);

// The line for standard error when the terminal cannot do the job; empty
// when it can. The terminal's name is shown as capabilities_shown_name has it.
std::string capabilities_refusal(const TerminalCapabilities& capabilities);

// What an entry's string is taken for.
enum class SequenceUse : uint8_t {
  Key,   // a key string: what one key sends, matched against input
  Mode,  // a mode string: sent to the terminal (smkx, rmkx, smcup, rmcup)
};

// The one place that decides which strings of an entry the program may use.
// `listed` (the string as the entry lists it) with its padding ("$<5>")
// removed, when the rest is made only of the forms a key or mode string
// takes: CSI (the Linux console's ESC [ [ X included), SS3, or ESC and one
// final byte; a key string is exactly one of them, a mode string one or more
// (the alternate screen's ESC 7 CSI ?47h, CSI ?1049h CSI 22;0;0t). Empty
// otherwise: a strange entry can never make the program send a control
// string (an OSC title or clipboard write, a DCS) or a control byte.
std::string capabilities_sequence(std::string_view listed, SequenceUse use);

// A name from the environment as it can be shown on a terminal: printable
// ASCII as it is, the backslash doubled, every other byte as \xHH.
std::string capabilities_shown_name(std::string_view name);

}  // namespace platform
