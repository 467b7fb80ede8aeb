// What the terminal may be sent, from the terminfo entries of the terminals
// people run the program in (the database of the build machine, with the
// extra entries the build scripts install).
#include "platform/terminal/capabilities/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <string>


namespace {

using platform::capabilities_read;
using platform::capabilities_refusal;
using platform::capabilities_sequence;
using platform::SequenceUse;
using platform::PcKey;
using platform::TerminalCapabilities;

// The capabilities a TERM value should give, and whether the program runs.
struct TermCase {
  const char* term;  // nullptr: TERM unset
  bool known;
  bool runs;  // false: refused with one line naming the terminal
  bool alternate_screen, bce, ech, hpa_vpa, csr, civis;
  int colours;
  bool line_drawing, cursor_colour, keypad;
};

// clang-format off
const TermCase kTermCases[] = {
//  term                     known  runs   alt    bce    ech    hpa    csr    civis  colours line   Cs     keypad
  {"xterm-256color",         true,  true,  true,  true,  true,  true,  true,  true,  256,   true,  true,  true},
  {"rxvt-unicode-256color",  true,  true,  true,  true,  true,  true,  true,  true,  256,   true,  false, true},
  {"st-256color",            true,  true,  true,  true,  true,  true,  true,  true,  256,   true,  false, true},
  {"screen",                 true,  true,  true,  false, false, true,  true,  true,  8,     true,  false, true},
  {"tmux-256color",          true,  true,  true,  false, false, true,  true,  true,  256,   true,  true,  true},
  {"linux",                  true,  true,  false, true,  true,  true,  true,  true,  8,     true,  false, false},
  {"vt100",                  true,  true,  false, false, false, false, true,  false, 0,     true,  false, true},
  {"dumb",                   true,  false, false, false, false, false, false, false, 0,     false, false, false},
  // Hard-copy entries, which the terminfo library refuses to set up: known,
  // refused, the rest left at the subset's defaults.
  {"tty33",                  true,  false, true,  false, false, false, true,  true,  8,     true,  false, false},
  {"lpr",                    true,  false, true,  false, false, false, true,  true,  8,     true,  false, false},
  // Unset and unknown: the conservative VT100/ANSI subset, which works.
  {nullptr,                  false, true,  true,  false, false, false, true,  true,  8,     true,  false, false},
  {"no-such-terminal-here",  false, true,  true,  false, false, false, true,  true,  8,     true,  false, false},
};
// clang-format on

TEST(TerminalCapabilities, EachTermGivesItsCapabilitiesAndOutcome) {
  for (const TermCase& c : kTermCases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    const TerminalCapabilities caps = capabilities_read(c.term, nullptr);
    EXPECT_EQ(caps.name, c.term ? c.term : "");
    EXPECT_EQ(caps.known, c.known);
    EXPECT_EQ(caps.cursor_addressing, c.runs);
    EXPECT_EQ(caps.alternate_screen, c.alternate_screen);
    EXPECT_EQ(caps.back_colour_erase, c.bce);
    EXPECT_EQ(caps.erase_characters, c.ech);
    // Entries lie both ways about REP: it waits until the terminal shows it.
    EXPECT_FALSE(caps.repeat_character || caps.repeat_other);
    EXPECT_EQ(caps.horizontal_position, c.hpa_vpa);
    EXPECT_EQ(caps.vertical_position, c.hpa_vpa);
    EXPECT_EQ(caps.scroll_region, c.csr);
    EXPECT_EQ(caps.cursor_visibility, c.civis);
    EXPECT_EQ(caps.colours, c.colours);
    EXPECT_EQ(caps.line_drawing, c.line_drawing);
    EXPECT_FALSE(caps.truecolor);
    EXPECT_EQ(caps.cursor_colour, c.cursor_colour);
    EXPECT_EQ(!caps.keypad_on.empty(), c.keypad);
    EXPECT_EQ(!caps.keypad_off.empty(), c.keypad);
    const std::string refusal = capabilities_refusal(caps);
    if (c.runs) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal, std::string("memoban: the terminal \"") + c.term + "\" cannot place the cursor\n");
    }
  }
}

// The alternate screen's switch is the entry's own: dvtm's ?47 pair with
// its cursor save, xterm's ?1049 without its title stack (the program keeps
// the title itself where it changes it); an entry whose smcup is no second
// screen (the Linux console lists none, vt100 none) has none.
TEST(TerminalCapabilities, TheAlternateScreenIsSwitchedAsTheEntrySays) {
  struct Case {
    const char* term;
    const char* enter;
    const char* leave;
  };
  const Case cases[] = {
      {"dvtm-256color", "\x1b" "7\x1b[?47h", "\x1b[2J\x1b[?47l\x1b" "8"},
      {"xterm-256color", "\x1b[?1049h", "\x1b[?1049l"},
      {"xterm", "\x1b[?1049h", "\x1b[?1049l"},
      {"tmux-256color", "\x1b[?1049h", "\x1b[?1049l"},
      {"rxvt-unicode-256color", "\x1b[?1049h", "\x1b[r\x1b[?1049l"},
      {"linux", "", ""},
      {"vt100", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalCapabilities caps = capabilities_read(c.term, nullptr);
    EXPECT_EQ(caps.alternate_screen, *c.enter != '\0');
    EXPECT_EQ(caps.alternate_enter, c.enter);
    EXPECT_EQ(caps.alternate_leave, c.leave);
  }
}

TEST(TerminalCapabilities, TruecolorComesFromColortermOrTheEntrysOwnFlag) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool truecolor;
  };
  for (Case c : {Case{"xterm-256color", "truecolor", true}, Case{"xterm-256color", "24bit", true},
                 Case{"xterm-256color", "256color", false}, Case{"xterm-256color", "", false},
                 Case{"xterm-direct", nullptr, true}, Case{nullptr, "truecolor", true},
                 Case{"no-such-terminal-here", "24bit", true}}) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " + (c.colorterm ? c.colorterm : "(unset)"));
    EXPECT_EQ(capabilities_read(c.term, c.colorterm).truecolor, c.truecolor);
  }
}

TEST(TerminalCapabilities, KeyStringsAndKeypadModeAreTheEntrysOwnWithoutPadding) {
  const TerminalCapabilities st = capabilities_read("st-256color", nullptr);
  EXPECT_EQ(st.keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(st.keypad_off, "\x1b[?1l\x1b>");
  const auto has = [&](const TerminalCapabilities& caps, const std::string& bytes, PcKey key) {
    for (const auto& k : caps.keys) {
      if (k.bytes == bytes) return k.key == key;
    }
    return false;
  };
  EXPECT_TRUE(has(st, "\x1b[2~", PcKey::Ins));
  EXPECT_TRUE(has(st, "\x1b[3~", PcKey::Del));
  EXPECT_TRUE(has(st, "\x1b[4~", PcKey::End));
  EXPECT_TRUE(has(st, "\x1bOP", PcKey::F1));
  EXPECT_TRUE(has(st, "\x1b[24~", PcKey::F12));
  const TerminalCapabilities linux_console = capabilities_read("linux", nullptr);
  EXPECT_TRUE(has(linux_console, "\x1b[[A", PcKey::F1));
  // vt100's entry pads some strings ("$<5>"); none of it may go out.
  for (const auto& k : capabilities_read("vt100", nullptr).keys) EXPECT_EQ(k.bytes.find('$'), std::string::npos);
}

// kmous lists a mouse; an entry whose key strings hold the old report's CSI M
// (an F1 of some consoles) gets none, so a key is never taken for a report.
TEST(TerminalCapabilities, TheMouseIsReportedWhereTheEntryListsOne) {
  struct Case {
    const char* term;
    bool mouse;
  };
  for (const Case c : {Case{"xterm-256color", true}, Case{"tmux-256color", true}, Case{"st-256color", true},
                       Case{"rxvt-unicode-256color", true}, Case{"screen", true}, Case{"vt100", false},
                       Case{"scoansi", false}}) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(capabilities_read(c.term, nullptr).mouse, c.mouse);
  }
}

// Which entry strings the program takes: only the forms a key or a mode
// string has. Each row: the string as listed, and what a key string and a
// mode string of it give ("" : refused).
TEST(TerminalCapabilities, OnlyTheFormsOfKeyAndModeStringsAreTakenFromAnEntry) {
  struct Case {
    const char* name;
    std::string listed, as_key, as_mode;
  };
  const Case cases[] = {
      {"CSI key", "\x1b[2;5~", "\x1b[2;5~", "\x1b[2;5~"},
      {"SS3 key", "\x1bOP", "\x1bOP", "\x1bOP"},
      {"SS3 key with a modifier", "\x1bO2P", "\x1bO2P", "\x1bO2P"},
      {"the Linux console's F1", "\x1b[[A", "\x1b[[A", "\x1b[[A"},
      {"ESC and one final byte", "\x1b=", "\x1b=", "\x1b="},
      {"keypad transmit: two forms", "\x1b[?1h\x1b=", "", "\x1b[?1h\x1b="},
      {"the alternate screen", "\x1b[?1049h", "\x1b[?1049h", "\x1b[?1049h"},
      {"the alternate screen with the title saved", "\x1b[?1049h\x1b[22;0;0t", "", "\x1b[?1049h\x1b[22;0;0t"},
      {"the alternate screen, cursor saved first", "\x1b" "7\x1b[?47h", "", "\x1b" "7\x1b[?47h"},
      {"leaving it, cursor restored last", "\x1b[2J\x1b[?47l\x1b" "8", "", "\x1b[2J\x1b[?47l\x1b" "8"},
      {"padding removed", "\x1b[?5h$<100/>\x1b[?5l", "", "\x1b[?5h\x1b[?5l"},
      {"an OSC title", "\x1b]2;PWNED\x1b\\", "", ""},
      {"an OSC title ended by BEL", "\x1b]0;x\x07", "", ""},
      {"an OSC 52 clipboard write", "\x1b]52;c;cm0gLXJmIH4K\x07", "", ""},
      {"a DCS", "\x1bP$q m\x1b\\", "", ""},
      {"an APC, a PM, an SOS", "\x1b_x\x1b\\\x1b^x\x1b\\\x1bXx\x1b\\", "", ""},
      {"a mode then an OSC", "\x1b[?1h\x1b]2;x\x07", "", ""},
      {"a character set designation", "\x1b(B", "", ""},
      {"text after a form", "\x1b[?1hrm -rf", "", ""},
      {"a control byte", "\x1b[?1h\r", "", ""},
      {"a C1 CSI", "\x9b" "1m", "", ""},
      {"a cut sequence", "\x1b[1;2", "", ""},
      {"a lone ESC", "\x1b", "", ""},
      {"no ESC", "abc", "", ""},
      {"unfinished padding", "\x1b[?5h$<100", "", ""},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capabilities_sequence(c.listed, SequenceUse::Key), c.as_key);
    EXPECT_EQ(capabilities_sequence(c.listed, SequenceUse::Mode), c.as_mode);
  }
}

// The Linux console is known by its entry's names alone: "linux" and its
// variants, nothing that merely starts with the word.
TEST(TerminalCapabilities, TheLinuxConsoleIsKnownByItsNames) {
  struct Case {
    const char* term;
    bool linux_console;
  };
  for (const Case c : {Case{"linux", true}, Case{"linux-16color", true}, Case{"linux-m", true},
                       Case{"linuxish", false}, Case{"xterm", false}, Case{"", false}}) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(platform::term_is_linux_console(c.term), c.linux_console);
  }
}

// TERM comes from the environment: the refusal shows it with its control
// bytes escaped, so none of it acts on the terminal the line lands on.
TEST(TerminalCapabilities, TheRefusalShowsTheTerminalsNameEscaped) {
  struct Case {
    std::string term, shown;
  };
  for (const Case& c : {Case{"dumb", "dumb"}, Case{"\x1b]2;x\x07", "\\x1b]2;x\\x07"},
                        Case{"a\\b", "a\\\\b"}, Case{"\x9b" "2J\x7f", "\\x9b2J\\x7f"}}) {
    SCOPED_TRACE(c.shown);
    TerminalCapabilities caps;
    caps.name = c.term;
    caps.cursor_addressing = false;
    EXPECT_EQ(capabilities_refusal(caps), "memoban: the terminal \"" + c.shown + "\" cannot place the cursor\n");
  }
}

}  // namespace
