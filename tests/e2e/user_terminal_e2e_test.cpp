// The terminal as the user has it, in tmux panes of the sizes users open
// (80 x 24, kitty's 71 x 20, 100 x 30), read back from tmux itself: the
// pane's title shows the message while the saver runs and is the user's
// again after every road out; mouse reporting is on only while memoban
// owns the pane; in a pane smaller than the page the box and the prompt
// are seen whole.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty/process_guard.h"
#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::GuardedFolder;
using testing_support::memoban_binary;
using testing_support::program_path;
using testing_support::PtyTerminal;
using testing_support::shell_output;
using testing_support::TmuxServer;

constexpr char kUserTitle[] = "the users own title";

// A private tmux server with one detached pane of columns x rows running
// `command` (the user's title set first, the pane kept after it ends), its
// socket in a folder of its own; killed with all in it at the end (by the
// test's watchdog if the test is killed).
class TmuxPane {
 public:
  TmuxPane(int columns, int rows, const std::string& command)
      : folder_("memoban-user-terminal"), server_(folder_.path(), "set -g status off\nset -g remain-on-exit on\n") {
    const std::string script = folder_.path() + "/pane.sh";
    std::ofstream(script) << "printf '\\033]2;" << kUserTitle << "\\033\\\\'\n"
                          << command << "\necho \"status $?\" > '" << folder_.path() << "/status'\nexec sleep 600\n";
    server_.run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " 'sh " + script + "'");
  }

  // What tmux makes of `format` for the pane.
  std::string query(const std::string& format) const { return server_.output("display-message -p '" + format + "'"); }
  // The pane's rows as text.
  std::vector<std::string> rows() const {
    std::istringstream lines(server_.output("capture-pane -p"));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }
  // The row showing `text`, -1 for none.
  int row_with(const std::string& text) const {
    const std::vector<std::string> shown = rows();
    for (size_t row = 0; row < shown.size(); ++row) {
      if (shown[row].find(text) != std::string::npos) return static_cast<int>(row);
    }
    return -1;
  }
  void keys(const std::string& keys) const { server_.run("send-keys " + keys); }
  std::string status() const {
    std::ifstream in(folder_.path() + "/status");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // memoban's process id in the pane, 0 while none runs.
  int memoban_pid() const {
    const std::string pid = server_.output("list-panes -F '#{pane_pid}'");
    const std::string child = shell_output("pgrep -P " + pid + " -x memoban");
    return child.empty() ? 0 : std::stoi(child);
  }

 private:
  GuardedFolder folder_;
  TmuxServer server_;  // after the folder: quit before it is removed
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct PaneSize {
  int columns, rows;
};
constexpr PaneSize kPaneSizes[] = {{80, 24}, {71, 20}, {100, 30}};

std::string size_name(const PaneSize& size) { return std::to_string(size.columns) + "x" + std::to_string(size.rows); }

// The whole box of the message: its top and bottom frame rows around the
// row that shows it.
bool box_seen_whole(const TmuxPane& pane, const std::string& message) {
  const std::vector<std::string> shown = pane.rows();
  const int row = pane.row_with(message);
  if (row < 1 || row + 1 >= static_cast<int>(shown.size())) return false;
  const size_t column = shown[row].find(message);
  const auto corner = [](const std::string& text) { return text.find("╔") != std::string::npos || text.find("┌") != std::string::npos; };
  const auto bottom = [](const std::string& text) { return text.find("╚") != std::string::npos || text.find("└") != std::string::npos; };
  return column != std::string::npos && corner(shown[row - 1]) && bottom(shown[row + 1]);
}

// The shell words that run memoban with `arguments`, built by appending: GCC
// 12 at -O3 warns falsely (-Wrestrict) on a literal added to a temporary string.
std::string memoban_command(const std::string& arguments) {
  std::string command = "'";
  command += memoban_binary();
  command += "'";
  command += arguments;
  return command;
}

TEST(UserTerminalEndToEnd, InTmuxTheSaversTitleAndMouseAreOnOnlyWhileItRunsAndItsBoxIsSeenWhole) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  for (const PaneSize& size : kPaneSizes) {
    SCOPED_TRACE(size_name(size));
    TmuxPane pane(size.columns, size.rows, memoban_command(" gone for lunch"));
    ASSERT_TRUE(eventually([&] { return box_seen_whole(pane, " GONE FOR LUNCH "); })) << testing::PrintToString(pane.rows());
    EXPECT_TRUE(eventually([&] { return pane.query("#{pane_title}") == "GONE FOR LUNCH"; })) << pane.query("#{pane_title}");
    EXPECT_EQ(pane.query("#{mouse_any_flag} #{mouse_sgr_flag}"), "1 1");
    pane.keys("x");
    ASSERT_TRUE(eventually([&] { return pane.status() == "status 0\n"; })) << testing::PrintToString(pane.rows());
    EXPECT_EQ(pane.query("#{pane_title}"), kUserTitle);
    EXPECT_EQ(pane.query("#{mouse_any_flag} #{mouse_sgr_flag}"), "0 0");
  }
}

TEST(UserTerminalEndToEnd, InTmuxAnEndingSignalGivesTheUsersTitleBackToo) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  TmuxPane pane(80, 24, memoban_command(" away"));
  ASSERT_TRUE(eventually([&] { return pane.query("#{pane_title}") == "AWAY"; })) << pane.query("#{pane_title}");
  ASSERT_TRUE(eventually([&] { return pane.memoban_pid() != 0; }));
  kill(pane.memoban_pid(), SIGTERM);
  ASSERT_TRUE(eventually([&] { return pane.status() == "status " + std::to_string(128 + SIGTERM) + "\n"; }));
  EXPECT_EQ(pane.query("#{pane_title}"), kUserTitle);
  EXPECT_EQ(pane.query("#{mouse_any_flag}"), "0");
}

// The title screen on a pane smaller than the page: the panel goes by, the
// prompt and its cursor stay in view.
TEST(UserTerminalEndToEnd, InASmallPaneThePromptAndItsCursorStayInView) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  for (const PaneSize& size : {PaneSize{71, 20}, PaneSize{58, 15}}) {
    SCOPED_TRACE(size_name(size));
    TmuxPane pane(size.columns, size.rows, memoban_command(""));
    ASSERT_TRUE(eventually([&] { return pane.row_with("Enter your message") >= 0 && pane.query("#{cursor_flag}") == "1"; }))
        << testing::PrintToString(pane.rows());
    pane.keys("-l 'hello'");
    ASSERT_TRUE(eventually([&] { return pane.row_with(": hello") >= 0; })) << testing::PrintToString(pane.rows());
    EXPECT_EQ(pane.query("#{cursor_y}"), std::to_string(pane.row_with(": hello")));
    EXPECT_EQ(pane.query("#{cursor_x}"), "7");
    // The message's title goes up only with the saver.
    EXPECT_EQ(pane.query("#{pane_title}"), kUserTitle);
    pane.keys("Enter");
    EXPECT_TRUE(eventually([&] { return box_seen_whole(pane, " hello "); })) << testing::PrintToString(pane.rows());
    pane.keys("x");
    ASSERT_TRUE(eventually([&] { return pane.status() == "status 0\n"; }));
  }
}

// --- a terminal that answers like a light- or a dark-themed xterm -------------

using Theme = PtyTerminal::Options::XtermTheme;
constexpr Theme kLightXterm{0x000000, 0xFFFFFF};  // xterm's own default
constexpr Theme kDarkXterm{0xFFFFFF, 0x000000};   // xterm -fg white -bg black

PtyTerminal::Options themed(std::optional<Theme> theme) {
  PtyTerminal::Options options;
  options.xterm_theme = theme;
  return options;
}

// The RGB an xterm shows for a cell's colour: its 16 colours as the
// standard palette, the 256-colour cube with xterm's six levels.
uint32_t xterm_rgb(VTermColor colour) {
  constexpr uint32_t kAnsi[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                  0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  constexpr uint32_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  if (VTERM_COLOR_IS_RGB(&colour)) return uint32_t{colour.rgb.red} << 16 | uint32_t{colour.rgb.green} << 8 | colour.rgb.blue;
  const int index = colour.indexed.idx;
  if (index < 16) return kAnsi[index];
  const int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

// The WCAG contrast ratio of two colours, worked out here on its own.
double contrast(uint32_t a, uint32_t b) {
  const auto luminance = [](uint32_t rgb) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
      sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `memoban ?` run to its end on `terminal`.
void help_screen_run(PtyTerminal& terminal) {
  terminal.start({memoban_binary(), "?"});
  ASSERT_EQ(exit_code(terminal.wait_exit(10s)), 0);
}

TEST(UserTerminalEndToEnd, OnALightXtermEveryGlyphOfTheHelpScreenReadsAndItsFourColoursStayApart) {
  PtyTerminal terminal(themed(kLightXterm));
  help_screen_run(terminal);
  std::vector<uint32_t> colours;
  for (int row = 0; row < 18; ++row) {
    for (int column = 0; column < 80; ++column) {
      const VTermScreenCell cell = terminal.cell(row, column);
      if (cell.chars[0] == 0 || cell.chars[0] == ' ') continue;
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << row << "," << column << ": on the user's own background";
      if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) continue;
      const uint32_t rgb = xterm_rgb(cell.fg);
      EXPECT_GE(contrast(rgb, kLightXterm.background), 3.0) << row << "," << column;
      if (std::find(colours.begin(), colours.end(), rgb) == colours.end()) colours.push_back(rgb);
    }
  }
  EXPECT_EQ(colours.size(), 4u) << "yellow, white, light magenta and light cyan, each its own";
}

TEST(UserTerminalEndToEnd, OnADarkXtermTheHelpScreenIsAsItWas) {
  PtyTerminal terminal(themed(kDarkXterm));
  help_screen_run(terminal);
  const VTermScreenCell usage = terminal.cell(3, 12);  // "MEMOBAN { message_text ..." in white
  EXPECT_EQ(usage.chars[0], 'M');
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&usage.fg));
  EXPECT_EQ(usage.fg.indexed.idx, 15);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&usage.bg));
}

// A terminal that tells nothing of its colours: the help screen keeps its
// own black under its text, from its first row to its last.
TEST(UserTerminalEndToEnd, OnATerminalThatTellsNoColoursTheHelpScreenKeepsItsOwnBlack) {
  PtyTerminal terminal(themed(std::nullopt));
  help_screen_run(terminal);
  for (int row : {1, 2, 10, 15}) {
    const VTermScreenCell cell = terminal.cell(row, 70);
    EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << row;
    EXPECT_EQ(xterm_rgb(cell.bg), 0x000000u) << row;
  }
  const VTermScreenCell first = terminal.cell(0, 70), cursor_row = terminal.cell(18, 0);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&first.bg)) << "the empty first row is the terminal's own";
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cursor_row.bg)) << "so is the cursor's row";
}

// On an xterm the title stack gives the user's title back; the cursor's
// shape is set only where the prompt shows it, and the user's comes back.
TEST(UserTerminalEndToEnd, OnAnXtermTheTitleAndTheCursorAreTheUsersAgainAfterTheSaver) {
  PtyTerminal terminal(themed(kLightXterm));
  terminal.prefill("\x1b]2;my title\x07\x1b[6 q");  // a steady bar, as a vi-mode shell sets it
  terminal.start({memoban_binary(), "away"});
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.title() == "AWAY"; })) << terminal.title();
  terminal.type("k");
  ASSERT_EQ(exit_code(terminal.wait_exit(10s)), 0);
  EXPECT_EQ(terminal.title(), "my title");
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  EXPECT_FALSE(terminal.cursor_blink());
  const std::string& out = terminal.output();
  EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]* q"))) << "the saver never shows the cursor: no shape is set";
  EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << "nor a cursor colour";
  EXPECT_LT(out.find("\x1b[?25l"), out.find("AWAY")) << "hidden before the first frame";
}

// Every road out gives the user's title and cursor back on an xterm, also
// under its own entry, whose switch to the alternate screen would push and
// pop the title stack itself.
TEST(UserTerminalEndToEnd, OnAnXtermEveryRoadOutGivesTheTitleAndTheCursorBack) {
  struct Road {
    const char* term;
    int signal;  // 0: a key ends the saver
  };
  for (const Road road : {Road{"TERM=xterm", 0}, Road{"TERM=xterm", SIGTERM}, Road{"TERM=xterm-256color", SIGTERM},
                          Road{"TERM=xterm-256color", SIGHUP}}) {
    SCOPED_TRACE(testing::Message() << road.term << ", signal " << road.signal);
    PtyTerminal::Options options = themed(kDarkXterm);
    options.environment[0] = road.term;
    PtyTerminal terminal(options);
    terminal.prefill("\x1b]2;my title\x07");
    terminal.start({memoban_binary(), "away"});
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.title() == "AWAY"; })) << terminal.title();
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.screen_text().find("AWAY") != std::string::npos; }));
    EXPECT_FALSE(terminal.cursor_visible()) << "hidden while the saver draws";
    if (road.signal == 0) {
      terminal.type("k");
    } else {
      terminal.signal(road.signal);
    }
    ASSERT_TRUE(terminal.wait_exit(10s).has_value());
    EXPECT_EQ(terminal.title(), "my title");
    EXPECT_TRUE(terminal.cursor_visible());
  }
}

TEST(UserTerminalEndToEnd, WhereThePromptChangedTheCursorTheUsersShapeComesBack) {
  PtyTerminal terminal(themed(kDarkXterm));
  terminal.prefill("\x1b[6 q");
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).starts_with(": ") && terminal.cursor_visible(); }));
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE) << "overwrite mode shows an underline";
  terminal.type("\x03");
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.screen_text().find("Hit any key") != std::string::npos; }));
  for (int i = 0; i < 50 && terminal.running(); ++i) {
    terminal.type("k");
    terminal.wait_until([&] { return !terminal.running(); }, 100ms);
  }
  ASSERT_EQ(exit_code(terminal.wait_exit(10s)), 0);
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  EXPECT_FALSE(terminal.cursor_blink());
}

// Where a row of the screen shows `text`: (row, column in characters), or (-1, -1).
std::pair<int, int> where_shown(const PtyTerminal& terminal, const std::string& text) {
  for (int row = 0; row < terminal.rows(); ++row) {
    const size_t at = terminal.row_text(row).find(text);
    if (at != std::string::npos) return {row, static_cast<int>(at)};
  }
  return {-1, -1};
}

// The break page on a terminal wider and taller than the page: centred
// while it waits for the key, and still there when it is handed back.
TEST(UserTerminalEndToEnd, TheBreakPageStaysWhereItWasWhenItIsHandedBack) {
  PtyTerminal::Options options = themed(kDarkXterm);
  options.rows = 28;
  options.columns = 110;
  PtyTerminal terminal(options);
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return where_shown(terminal, ": ").first >= 0 && terminal.cursor_visible(); }));
  terminal.type("hi\x03");
  ASSERT_TRUE(terminal.wait_until([&] { return where_shown(terminal, "Hit any key").first >= 0; }));
  const std::pair<int, int> waiting = where_shown(terminal, "Hit any key");
  EXPECT_EQ(waiting.second, 15) << "centred: (110 - 80) / 2 columns in";
  for (int i = 0; i < 50 && terminal.running(); ++i) {
    terminal.type("k");
    terminal.wait_until([&] { return !terminal.running(); }, 100ms);
  }
  ASSERT_EQ(exit_code(terminal.wait_exit(10s)), 0);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_EQ(where_shown(terminal, "Hit any key"), waiting);
  EXPECT_EQ(where_shown(terminal, ": hi*Break*").second, waiting.second);
  EXPECT_EQ(terminal.cursor().col, 0) << "the shell's prompt starts its line";
}

}  // namespace
