// The user's real screen, end to end: memoban inside a private tmux server
// and a private GNU screen session, both on a pseudo-terminal read back
// through libvterm. The pane is filled with known coloured text first.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::framed_row;
using testing_support::GuardedFolder;
using testing_support::memoban_binary;
using testing_support::program_path;
using testing_support::PtyTerminal;
using testing_support::TmuxServer;

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Rows of the user's text; the cursor is at the start of the next one, as a
// shell that just ran a command leaves it.
constexpr int kTextRows = 23;

// The user's text of row r (1-based): 80 characters, each row its own.
std::string user_row(int row) {
  if (row > kTextRows) return std::string(kColumns, ' ');
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a
  // literal added to a temporary string.
  std::string text = "r";
  text += std::to_string(row);
  text += ':';
  for (int i = 0; static_cast<int>(text.size()) < kColumns; ++i) text.push_back(static_cast<char>('a' + (row + i) % 26));
  return text;
}

// The bytes that paint the user's screen: every row in colours of its own
// (never light grey on black), row 1 in light grey on black for reference.
std::string user_screen_bytes() {
  std::string bytes = "\x1b[H\x1b[2J";
  for (int row = 1; row <= kTextRows; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    bytes += row == 1 ? "\x1b[37;40m" : "\x1b[3" + std::to_string(1 + row % 6) + ";4" + std::to_string(1 + row % 7) + "m";
    bytes += user_row(row);
  }
  return bytes + "\x1b[0m\x1b[" + std::to_string(kTextRows + 1) + ";1H";
}

// A private folder with the files one test's session needs.
class Workspace {
 public:
  Workspace() : folder_("memoban-e2e"), path_(folder_.path()) {
    write("screen.bytes", user_screen_bytes());
    mkdir((path_ + "/screens").c_str(), 0700);
  }

  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    return path_ + "/" + name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The shell command of the pane: the user's screen, then (once go() is
  // called) memoban with these arguments, its process id and then its exit
  // status kept, then an idle shell.
  std::string pane_command(const std::string& arguments) const {
    return "cat '" + path_ + "/screen.bytes'; while [ ! -e '" + path_ + "/go' ]; do sleep 0.01; done; " +
           "sh -c 'echo $$ > \"$0\"; exec \"$@\"' '" + path_ + "/pid' '" + memoban_binary() + "' " + arguments +
           "; echo $? > '" + path_ + "/status'; exec sleep 600";
  }
  // Lets the pane start memoban: called once the terminal shows the user's
  // screen, so that the multiplexer has taken all of it in.
  void go() const { write("go", ""); }
  const std::string& path() const { return path_; }

 private:
  GuardedFolder folder_;  // removed at the end, by the watchdog if the test is killed
  std::string path_;
};

// The environment of the client: the terminal, a UTF-8 locale, and PATH so
// that memoban finds tmux and screen.
std::vector<std::string> client_environment(const Workspace& w) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", std::string("PATH=") + std::getenv("PATH"),
          "SCREENDIR=" + w.path() + "/screens", "HOME=" + w.path()};
}

// The configuration of the private tmux server: the memoban of its lock
// command shows LOCKED; `settings`: more lines of it.
std::string tmux_configuration(const std::string& settings = "") {
  return "set -g status off\nset -g lock-command \"'" + memoban_binary() + "' LOCKED\"\n" + settings;
}

// A private GNU screen session in the workspace's SCREENDIR, quit at the end
// (killed by the watchdog if the test is killed).
class ScreenSession {
 public:
  ScreenSession(const Workspace& w, std::string name) : screens_(w.path() + "/screens"), name_(std::move(name)) {}
  ~ScreenSession() {
    std::system(("SCREENDIR='" + screens_ + "' screen -S " + name_ + " -X quit >/dev/null 2>&1").c_str());
  }
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  // The client's command line that starts the session running `command`.
  std::vector<std::string> client(const std::string& command) const {
    return {program_path("screen"), "-S", name_, "-c", "/dev/null", "sh", "-c", command};
  }

 private:
  std::string screens_, name_;
};

// Rows 1 to `last_row` show the user's screen.
bool shows_user_screen(const PtyTerminal& t, int last_row = kRows) {
  for (int row = 1; row <= last_row; ++row) {
    if (t.row_text(row - 1) != user_row(row)) return false;
  }
  return true;
}

// The title screen over the user's screen, as a user sees it (0-based rows
// and columns below; the panel is rows 5-11, columns 25-55 of the screen).
void expect_title_over_user_screen(const PtyTerminal& t, bool colours) {
  const uint32_t grey = t.foreground_rgb(0, 0), black = t.background_rgb(0, 0);
  EXPECT_EQ(t.row_text(4).substr(0, 24), user_row(5).substr(0, 24));
  EXPECT_NE(t.row_text(4).find("┌─────────────────────────────┐" + user_row(5).substr(55)), std::string::npos)
      << t.row_text(4);
  EXPECT_NE(t.row_text(10).find("└─────────────────────────────┘"), std::string::npos);
  EXPECT_NE(t.row_text(6).find("Memoban Away Notifier"), std::string::npos);
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(t.row_text(row - 1), user_row(row)) << row;
  for (int row = 18; row <= kRows; ++row) EXPECT_EQ(t.row_text(row - 1), user_row(row)) << row;
  for (int row = 6; row <= 11; ++row) {
    // The shadow reprints the user's characters in light grey on black.
    const std::string text = t.row_text(row - 1);
    const std::string edge = row == 11 ? "┘" : "│";
    const std::string after_panel = text.substr(text.rfind(edge) + edge.size());
    EXPECT_EQ(after_panel, user_row(row).substr(55)) << row;
    if (colours) {
      for (int column : {55, 56}) {
        EXPECT_EQ(t.foreground_rgb(row - 1, column), grey) << row << "," << column;
        EXPECT_EQ(t.background_rgb(row - 1, column), black) << row << "," << column;
      }
      EXPECT_NE(t.foreground_rgb(row - 1, 57), grey) << "past the shadow the user's colours stay";
    }
  }
  // The band blanks columns 1-79 of rows 12-17; column 80 keeps the user's character.
  for (int row = 12; row <= 17; ++row) {
    const std::string text = t.row_text(row - 1);
    EXPECT_EQ(text.back(), user_row(row).back()) << row;
  }
  EXPECT_EQ(t.row_text(11), std::string(79, ' ') + user_row(12).back());
}

// Waits until the title screen stands whole on the client's terminal: the
// multiplexers pass a frame on in pieces, so the last row of the user's text
// may come after the prompt.
void title_screen_wait(PtyTerminal& terminal) {
  terminal.wait_until([&] {
    return terminal.row_text(14).starts_with(": ") && terminal.row_text(kTextRows - 1) == user_row(kTextRows) &&
           terminal.row_text(6).find("Memoban Away Notifier") != std::string::npos;
  });
}

// A client terminal in the environment above, running argv.
std::unique_ptr<PtyTerminal> client_start(const Workspace& w, const std::vector<std::string>& argv) {
  PtyTerminal::Options options;
  options.environment = client_environment(w);
  auto terminal = std::make_unique<PtyTerminal>(options);
  terminal->start(argv);
  return terminal;
}

// A message typed at the prompt runs the saver; a key ends it, memoban exits
// with 0 and the user's screen is back.
void expect_message_then_user_screen_back(PtyTerminal& terminal, const Workspace& w) {
  terminal.type("back soon\r");
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "back soon") >= 0; })) << terminal.screen_text();
  terminal.type("x");
  ASSERT_TRUE(terminal.wait_until([&] { return w.read("status") == "0\n"; })) << terminal.screen_text();
  EXPECT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
}

TEST(ReadBackEndToEnd, InsideTmuxTheTitlePanelIsPaintedOverTheUsersScreen) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  Workspace w;
  const TmuxServer tmux(w.path(), tmux_configuration());
  auto owned = client_start(w, tmux.client(w.pane_command("")));
  PtyTerminal& terminal = *owned;
  ASSERT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
  w.go();
  title_screen_wait(terminal);
  expect_title_over_user_screen(terminal, true);

  expect_message_then_user_screen_back(terminal, w);
}

// GNU screen with either altscreen setting, and a `screen` first on PATH
// that notes whether memoban asks for a hardcopy: screen 4.09's copy keeps
// the low byte of each character only, so none is asked for and no
// character is guessed. The title panel stands on a blank page; after the
// key the user's screen is back exactly where screen's own alternate screen
// is on, and where it is off the page is left clean with the cursor at its
// top: nothing of the program's, nothing made up.
struct ScreenRun {
  Workspace w;
  ScreenSession screen{w, "memoban-e2e"};
  std::unique_ptr<PtyTerminal> terminal;

  ScreenRun(bool altscreen, const std::string& arguments) {
    mkdir((w.path() + "/bin").c_str(), 0700);
    const std::string wrapper = w.write("bin/screen", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + w.path() +
                                                          "/asked'\nexec '" + program_path("screen") + "' \"$@\"\n");
    chmod(wrapper.c_str(), 0755);
    const std::string config = w.write("screenrc", altscreen ? "altscreen on\n" : "altscreen off\n");
    PtyTerminal::Options options;
    options.environment = client_environment(w);
    for (std::string& variable : options.environment) {
      if (variable.starts_with("PATH=")) variable = "PATH=" + w.path() + "/bin:" + std::getenv("PATH");
    }
    terminal = std::make_unique<PtyTerminal>(options);
    terminal->start({program_path("screen"), "-S", "memoban-e2e", "-c", config, "sh", "-c", w.pane_command(arguments)});
  }
};

// Rows first..last are blank.
bool rows_blank(const PtyTerminal& t, int first, int last) {
  for (int row = first; row <= last; ++row) {
    if (t.row_text(row - 1) != std::string(kColumns, ' ')) return false;
  }
  return true;
}

TEST(ReadBackEndToEnd, InsideGnuScreenNoCharacterIsGuessed) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  for (bool altscreen : {true, false}) {
    SCOPED_TRACE(altscreen ? "altscreen on" : "altscreen off");
    ScreenRun run(altscreen, "");
    PtyTerminal& terminal = *run.terminal;
    ASSERT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
    run.w.go();
    ASSERT_TRUE(terminal.wait_until([&] {
      return terminal.row_text(14).starts_with(": ") && terminal.row_text(6).find("Memoban Away Notifier") != std::string::npos;
    })) << terminal.screen_text();
    EXPECT_TRUE(rows_blank(terminal, 1, 4)) << terminal.screen_text();
    terminal.type("back soon\r");
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "back soon") >= 0; })) << terminal.screen_text();
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_until([&] { return run.w.read("status") == "0\n"; })) << terminal.screen_text();
    if (altscreen) {
      EXPECT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
    } else {
      EXPECT_TRUE(terminal.wait_until([&] { return rows_blank(terminal, 1, kRows) && terminal.cursor().row == 0; }))
          << terminal.screen_text();
    }
    EXPECT_EQ(run.w.read("asked").find("hardcopy"), std::string::npos) << run.w.read("asked");
  }
}

TEST(ReadBackEndToEnd, InsideGnuScreenAnEndingSignalLeavesNothingOfTheProgram) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  for (bool altscreen : {true, false}) {
    SCOPED_TRACE(altscreen ? "altscreen on" : "altscreen off");
    ScreenRun run(altscreen, "away");
    PtyTerminal& terminal = *run.terminal;
    ASSERT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
    run.w.go();
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; })) << terminal.screen_text();
    kill(std::stoi(run.w.read("pid")), SIGTERM);
    EXPECT_TRUE(terminal.wait_until([&] { return run.w.read("status") == std::to_string(128 + SIGTERM) + "\n"; }));
    if (altscreen) {
      // The shell's report of the signal ("Terminated") follows on the cursor's row.
      EXPECT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal, kTextRows); })) << terminal.screen_text();
    } else {
      EXPECT_TRUE(terminal.wait_until([&] { return rows_blank(terminal, 2, kRows); })) << terminal.screen_text();
    }
  }
}

// STY and WINDOW that name a GNU screen session or window other than the
// one showing memoban's terminal change nothing: no window's text is read,
// and memoban does not take itself for screen's blanker (which would keep it
// from asking its terminal anything at start). Another session of the
// user's, memoban on a terminal of its own of the same size, with WINDOW
// naming a window of it or unset as in the blanker; and window 1 named from
// inside window 0.
TEST(ReadBackEndToEnd, AScreenSessionOrWindowThatIsNotTheProgramsOwnChangesNothing) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    bool another_session;
    const char* window;  // WINDOW for memoban; nullptr: unset
  };
  for (const Case& c : {Case{"another session, a window of it", true, "1"}, Case{"another session, no window", true, nullptr},
                        Case{"another window", false, "1"}}) {
    SCOPED_TRACE(c.name);
    Workspace w;
    ScreenSession screen(w, "memoban-e2e");
    // The window that must not be read shows the user's screen and keeps its STY.
    const std::string shown = w.write("shown.sh", "cat '" + w.path() + "/screen.bytes'; echo \"$STY\" > '" +
                                                      w.path() + "/sty'; exec sleep 600\n");
    const std::string in_window_0 =
        w.write("window0.sh", "while [ ! -e '" + w.path() + "/go' ]; do sleep 0.01; done; WINDOW=1 '" +
                                  memoban_binary() + "'; exec sleep 600\n");
    const std::string config = w.write(
        "screenrc", "screen 1 sh " + shown + "\n" + (c.another_session ? "" : "screen 0 sh " + in_window_0 + "\n"));
    auto session_owned = client_start(w, {program_path("screen"), "-S", "memoban-e2e", "-c", config});
    ASSERT_TRUE(session_owned->wait_until([&] { return !w.read("sty").empty(); })) << session_owned->screen_text();
    std::unique_ptr<PtyTerminal> own;
    if (c.another_session) {
      PtyTerminal::Options options;
      options.environment = client_environment(w);
      options.environment.push_back("STY=" + w.read("sty").substr(0, w.read("sty").size() - 1));
      if (c.window) options.environment.push_back(std::string("WINDOW=") + c.window);
      own = std::make_unique<PtyTerminal>(options);
      own->start({memoban_binary()});
    }
    w.go();
    PtyTerminal& terminal = c.another_session ? *own : *session_owned;
    ASSERT_TRUE(terminal.wait_until([&] {
      return terminal.row_text(14).starts_with(": ") && terminal.row_text(6).find("Memoban Away Notifier") != std::string::npos;
    })) << terminal.screen_text();
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(terminal.row_text(row - 1), std::string(kColumns, ' ')) << row;
    EXPECT_EQ(terminal.screen_text().find("r2:"), std::string::npos) << terminal.screen_text();
    if (c.another_session) {
      EXPECT_NE(terminal.output().find("\x1b[c"), std::string::npos) << "the start-up queries, as on any terminal";
      EXPECT_TRUE(terminal.alternate_screen());
    }
  }
}

TEST(ReadBackEndToEnd, AsTmuxLockCommandItShowsTheBoxAndAKeyGivesTheSessionBack) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    const char* settings;  // more of the server's configuration
    bool lock_now;         // locked by lock-server rather than by the idle time
  };
  for (Case c : {Case{"lock-server", "", true}, Case{"lock-after-time", "set -g lock-after-time 1\n", false}}) {
    SCOPED_TRACE(c.name);
    Workspace w;
    const TmuxServer tmux(w.path(), tmux_configuration(c.settings));
    auto owned = client_start(w, tmux.client("cat '" + w.path() + "/screen.bytes'; exec sleep 600"));
    PtyTerminal& terminal = *owned;
    ASSERT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
    if (c.lock_now) {
      ASSERT_EQ(tmux.run("lock-server"), 0);
    }
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "LOCKED") >= 0; })) << terminal.screen_text();
    terminal.type("x");
    EXPECT_TRUE(terminal.wait_until([&] { return shows_user_screen(terminal); })) << terminal.screen_text();
  }
}

}  // namespace
