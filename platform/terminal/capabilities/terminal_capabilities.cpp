#include "platform/terminal/capabilities/terminal_capabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Last: it defines a macro for every capability name.
#include <term.h>

namespace platform {
namespace {

// The DEC line-drawing bytes the renderer draws frames and shades with; the
// set is used only when the entry's acsc lists every one of them.
constexpr std::string_view kLineDrawingBytes = "ajklmnqtuvwx";

// One key string capability and the PC key it stands for; one row per key.
struct KeyCapability {
  const char* name;
  PcKey key;
};
constexpr KeyCapability kKeyCapabilities[] = {
    {"kich1", PcKey::Ins},  {"kdch1", PcKey::Del},  {"khome", PcKey::Home}, {"kend", PcKey::End},
    {"kpp", PcKey::PgUp},   {"knp", PcKey::PgDn},   {"kcuu1", PcKey::Up},   {"kcud1", PcKey::Down},
    {"kcuf1", PcKey::Right}, {"kcub1", PcKey::Left}, {"kf1", PcKey::F1},    {"kf2", PcKey::F2},
    {"kf3", PcKey::F3},     {"kf4", PcKey::F4},     {"kf5", PcKey::F5},     {"kf6", PcKey::F6},
    {"kf7", PcKey::F7},     {"kf8", PcKey::F8},     {"kf9", PcKey::F9},     {"kf10", PcKey::F10},
    {"kf11", PcKey::F11},   {"kf12", PcKey::F12},
};

// True for a byte from `low` to `high`.
bool byte_in(char byte, char low, char high) { return byte >= low && byte <= high; }

// The length of the escape sequence that `text` starts with when it has a
// form a key or a mode string takes: CSI (ESC [, parameter bytes,
// intermediate bytes, a final byte; the Linux console's ESC [ [ and a
// letter), SS3 (ESC O, parameter bytes, a final byte), or ESC and one final
// byte. 0 for anything else: an OSC (a title, the clipboard), a DCS or any
// other control string, a control byte, a cut sequence.
size_t sequence_form_length(std::string_view text) {
  if (text.size() < 2 || text[0] != '\x1b') return 0;
  const char introducer = text[1];
  if (introducer != '[' && introducer != 'O') {
    // ESC P, X, ], ^ and _ open control strings instead.
    const bool opens_string = std::string_view("PX]^_").find(introducer) != std::string_view::npos;
    return byte_in(introducer, 0x30, 0x7E) && !opens_string ? 2 : 0;
  }
  size_t at = 2;
  if (introducer == '[' && at < text.size() && text[at] == '[') {
    ++at;
  } else {
    while (at < text.size() && byte_in(text[at], 0x30, 0x3F)) ++at;
    while (introducer == '[' && at < text.size() && byte_in(text[at], 0x20, 0x2F)) ++at;
  }
  return at < text.size() && byte_in(text[at], 0x40, 0x7E) ? at + 1 : 0;
}

// A boolean capability of the entry read last.
bool entry_flag(const char* name) { return tigetflag(name) > 0; }

// A numeric capability of the entry read last; -1 when absent.
int entry_number(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

// A string capability of the entry read last; empty when absent.
std::string entry_string(const char* name) {
  const char* value = tigetstr(name);
  // (char*)-1 says the name is no string capability at all.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// A string capability that passes capabilities_sequence: one form for a
// key, forms for a mode; empty otherwise.
std::string entry_sequence(const char* name, SequenceUse use) { return capabilities_sequence(entry_string(name), use); }

// True when acsc maps every line-drawing byte the renderer uses.
bool entry_has_line_drawing() {
  const std::string acsc = entry_string("acsc");
  for (char wanted : kLineDrawingBytes) {
    bool listed = false;
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) listed = listed || acsc[i] == wanted;
    if (!listed) return false;
  }
  return true;
}

// The key strings the entry lists, as escape sequences.
std::vector<TerminalKeyString> entry_keys() {
  std::vector<TerminalKeyString> keys;
  for (const KeyCapability& capability : kKeyCapabilities) {
    std::string bytes = entry_sequence(capability.name, SequenceUse::Key);
    if (bytes.size() >= 2) keys.push_back({std::move(bytes), capability.key});
  }
  return keys;
}

// True when the entry lists a mouse (kmous) and no key whose string the old
// mouse report's CSI M would be taken for.
bool entry_has_mouse(const std::vector<TerminalKeyString>& keys) {
  if (entry_string("kmous").empty()) return false;
  return std::none_of(keys.begin(), keys.end(), [](const TerminalKeyString& key) { return key.bytes == "\x1b[M"; });
}

// True when COLORTERM announces 24-bit colour.
bool colorterm_has_truecolor(const char* colorterm) {
  return colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// xterm's entries save the window title with the switch to the alternate
// screen and bring it back after leaving it. The program saves and gives
// back the title itself, and only where it changes it (window_title.h): the
// pair would be 18 bytes for nothing. Taken out only together, so the
// terminal's title stack stays as it was.
void entry_title_stack_drop(std::string& enter, std::string& leave) {
  constexpr std::string_view kPush = "\x1b[22;0;0t", kPop = "\x1b[23;0;0t";
  const size_t push = enter.find(kPush), pop = leave.find(kPop);
  if (push == std::string::npos || pop == std::string::npos) return;
  enter.erase(push, kPush.size());
  leave.erase(pop, kPop.size());
}

// The alternate screen as the entry switches to it. Many entries list an
// smcup that is no second screen at all (autowrap off, a character set, a
// cursor save alone): only a switch to one counts.
void entry_alternate_screen(TerminalCapabilities& caps) {
  std::string enter = entry_sequence("smcup", SequenceUse::Mode), leave = entry_sequence("rmcup", SequenceUse::Mode);
  const auto has = [](const std::string& bytes, std::string_view part) { return bytes.find(part) != std::string::npos; };
  caps.alternate_screen = !leave.empty() && (has(enter, "\x1b[?1049h") || has(enter, "\x1b[?1047h") || has(enter, "\x1b[?47h"));
  if (!caps.alternate_screen) {
    caps.alternate_enter.clear();
    caps.alternate_leave.clear();
    return;
  }
  // ?1049 saves and restores the cursor itself; ?47 and ?1047 do not.
  if (!has(enter, "\x1b[?1049h") && !has(enter, "\x1b" "7")) {
    enter.insert(0, "\x1b" "7");
    leave += "\x1b" "8";
  }
  entry_title_stack_drop(enter, leave);
  caps.alternate_enter = std::move(enter);
  caps.alternate_leave = std::move(leave);
}

// The facts of the entry that setupterm has just read.
TerminalCapabilities entry_capabilities(TerminalCapabilities caps) {
  caps.known = true;
  caps.cursor_addressing = !entry_string("cup").empty();
  entry_alternate_screen(caps);
  caps.back_colour_erase = entry_flag("bce");
  caps.erase_characters = !entry_string("ech").empty();
  caps.erase_line = !entry_string("el").empty();
  caps.erase_display = !entry_string("ed").empty();
  caps.horizontal_position = !entry_string("hpa").empty();
  caps.vertical_position = !entry_string("vpa").empty();
  caps.scroll_region = !entry_string("csr").empty();
  caps.cursor_visibility = !entry_string("civis").empty() && !entry_string("cnorm").empty();
  // An entry that lists no colours (vt100) gets none: a colour code would
  // only be bytes it ignores, and erasing is then exact.
  caps.colours = std::max(entry_number("colors"), 0);
  caps.line_drawing = entry_has_line_drawing();
  caps.truecolor = caps.truecolor || entry_flag("RGB") || entry_flag("Tc");
  // xterm, where both sequences come from, takes them even where an older
  // database leaves Cs and Cr out of its entries.
  caps.cursor_colour = (!entry_string("Cs").empty() && !entry_string("Cr").empty()) || caps.name.starts_with("xterm");
  caps.keypad_on = entry_sequence("smkx", SequenceUse::Mode);
  caps.keypad_off = entry_sequence("rmkx", SequenceUse::Mode);
  // Keypad transmit is only switched on where it can be switched off again.
  if (caps.keypad_on.empty() || caps.keypad_off.empty()) {
    caps.keypad_on.clear();
    caps.keypad_off.clear();
  }
  caps.keys = entry_keys();
  caps.mouse = entry_has_mouse(caps.keys);
  return caps;
}

}  // namespace

TerminalCapabilities capabilities_read(const char* term, const char* colorterm) {
  TerminalCapabilities caps;
  caps.name = term != nullptr ? term : "";
  caps.truecolor = colorterm_has_truecolor(colorterm);
  if (caps.name.empty()) return caps;
  // The terminfo library keeps the entry it read in a global; it is read
  // here, copied out and freed, so nothing else depends on it. An fd that is
  // no terminal keeps setupterm from asking any terminal for its size.
  int error = 0;
  if (setupterm(caps.name.c_str(), -1, &error) != 0) {  // 0 is OK, which only curses.h names
    // 1: an entry was found but is a hard-copy one, which cannot place the
    // cursor; 0 (no entry, or only a generic one) and -1 (no database) leave
    // the terminal unknown.
    if (error == 1) {
      caps.known = true;
      caps.cursor_addressing = false;
    }
    // A refused hard-copy entry is still read and set up: it is freed too.
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
    return caps;
  }
  caps = entry_capabilities(std::move(caps));
  del_curterm(cur_term);
  cur_term = nullptr;
  return caps;
}

bool term_is_linux_console(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

std::string capabilities_sequence(std::string_view listed, SequenceUse use) {
  std::string text(listed);
  for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const size_t end = text.find('>', at);
    if (end == std::string::npos) return {};
    text.erase(at, end + 1 - at);
  }
  size_t forms = 0;
  for (size_t at = 0; at < text.size(); ++forms) {
    const size_t length = sequence_form_length(std::string_view(text).substr(at));
    if (length == 0) return {};
    at += length;
  }
  if (forms == 0 || (use == SequenceUse::Key && forms != 1)) return {};
  return text;
}

std::string capabilities_shown_name(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

std::string capabilities_refusal(const TerminalCapabilities& capabilities) {
  if (capabilities.cursor_addressing) return {};
  // TERM is whatever the environment holds: shown escaped, so that no byte
  // of it acts on the terminal the line is read on.
  return "memoban: the terminal \"" + capabilities_shown_name(capabilities.name) + "\" cannot place the cursor\n";
}

}  // namespace platform
