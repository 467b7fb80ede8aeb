// memoban through the carriers that lie about the terminal, end to end: the
// real mosh (server and client on the loopback, no ssh), dvtm, GNU screen
// with either altscreen setting, and tmux with TERM=xterm-256color set in
// its pane, each inside a pseudo-terminal read back through libvterm (the
// user's own terminal). One run each: the user's text, memoban without a
// message (the title panel), a message typed, three boxes, a key. Every box
// stands whole, with nothing of an earlier one left; after the key the
// user's screen is back exactly where the carrier can give it back, and a
// clean page, the cursor at its top, where it cannot (mosh, screen with
// altscreen off). A carrier that is not installed is skipped with a message
// (scripts/deps.sh installs them all).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::GuardedFolder;
using testing_support::exit_code;
using testing_support::memoban_binary;
using testing_support::program_path;
using testing_support::PtyTerminal;
using testing_support::TmuxServer;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kUserRows = 6;
constexpr const char* kMessage = "back in five";  // the prompt keeps the case typed

// The user's text of row r (1-based), in colours of its own.
std::string user_row(int row) {
  if (row > kUserRows) return std::string(kColumns, ' ');
  std::string text = "user line " + std::to_string(row) + " ";
  while (static_cast<int>(text.size()) < kColumns - 8) text += static_cast<char>('a' + text.size() % 26);
  return text + std::string(kColumns - text.size(), ' ');
}

std::string user_screen_bytes() {
  std::string bytes = "\x1b[H\x1b[2J";
  for (int row = 1; row <= kUserRows; ++row) {
    bytes += "\x1b[3" + std::to_string(1 + row % 6) + "m" + user_row(row).substr(0, kColumns - 8) + "\x1b[0m\r\n";
  }
  return bytes;
}

bool shows_user_screen(const PtyTerminal& t) {
  for (int row = 1; row <= kRows - 1; ++row) {
    if (t.row_text(row - 1) != user_row(row)) return false;
  }
  return true;
}

bool clean_page(const PtyTerminal& t) {
  for (int row = 0; row < kRows; ++row) {
    if (t.row_text(row) != std::string(kColumns, ' ')) return false;
  }
  return t.cursor().row == 0 && t.cursor().col == 0;
}

// The glyphs of a row, one a cell.
std::u32string row_glyphs(const PtyTerminal& t, int row) {
  std::u32string glyphs;
  for (int column = 0; column < t.columns(); ++column) {
    const VTermScreenCell cell = t.cell(row, column);
    glyphs.push_back(cell.chars[0] == 0 ? U' ' : cell.chars[0]);
  }
  return glyphs;
}

bool frame_glyph(char32_t c) { return std::u32string_view(U"┌┐└┘│─╔╗╚╝║═").find(c) != std::u32string_view::npos; }

// Where the box of kMessage stands, when it stands whole and alone: its
// message row framed, the frame rows above and below at the same columns,
// and no frame glyph anywhere else (nothing of an earlier box left).
struct BoxPlace {
  int row = -1, left = -1;
  friend bool operator==(const BoxPlace&, const BoxPlace&) = default;
};

std::optional<BoxPlace> whole_box(const PtyTerminal& t) {
  const std::u32string message(std::string_view(kMessage).begin(), std::string_view(kMessage).end());
  for (int row = 1; row + 1 < kRows; ++row) {
    const std::u32string glyphs = row_glyphs(t, row);
    for (std::u32string_view style : {std::u32string_view(U"┌─┐│└┘"), std::u32string_view(U"╔═╗║╚╝")}) {
      const size_t at = glyphs.find(std::u32string(1, style[3]) + U" " + message + U" " + style[3]);
      if (at == std::u32string::npos) continue;
      const size_t width = message.size() + 4;
      const std::u32string line(width - 2, style[1]);
      const std::u32string top = style[0] + line + style[2], bottom = style[4] + line + style[5];
      if (row_glyphs(t, row - 1).substr(at, width) != top || row_glyphs(t, row + 1).substr(at, width) != bottom) {
        return std::nullopt;
      }
      for (int other = 0; other < kRows; ++other) {
        const std::u32string cells = row_glyphs(t, other);
        for (size_t column = 0; column < cells.size(); ++column) {
          const bool in_box = other >= row - 1 && other <= row + 1 && column >= at && column < at + width;
          if (!in_box && frame_glyph(cells[column])) return std::nullopt;
        }
      }
      return BoxPlace{row, static_cast<int>(at)};
    }
  }
  return std::nullopt;
}

// The title panel whole: its frame, its text, and the prompt.
bool title_panel_whole(const PtyTerminal& t) {
  if (t.row_text(4).find("┌─────────────────────────────┐") == std::string::npos) return false;
  if (t.row_text(10).find("└─────────────────────────────┘") == std::string::npos) return false;
  for (int row = 5; row <= 9; ++row) {
    const std::u32string glyphs = row_glyphs(t, row);
    const size_t left = glyphs.find(U'│');
    if (left == std::u32string::npos || glyphs.find(U'│', left + 1) != left + 30) return false;
  }
  return t.row_text(6).find("Memoban Away Notifier") != std::string::npos && t.row_text(14).starts_with(": ");
}

// A private folder with the pane's script: the user's text, then (once
// go() is called) memoban, its exit status kept, then an idle shell.
class Workspace {
 public:
  Workspace() : folder_("memoban-carriers"), path_(folder_.path()) {
    std::ofstream(path_ + "/screen.bytes", std::ios::binary) << user_screen_bytes();
    std::ofstream(path_ + "/run.sh") << "cat '" << path_ << "/screen.bytes'\nwhile [ ! -e '" << path_
                                      << "/go' ]; do sleep 0.01; done\n'" << memoban_binary() << "'\necho $? > '"
                                      << path_ << "/status'\nexec sleep 600\n";
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void go() const { std::ofstream(path_ + "/go") << ""; }
  // The pane's command line.
  std::string command() const { return "sh '" + path_ + "/run.sh'"; }
  const std::string& path() const { return path_; }

 private:
  GuardedFolder folder_;
  std::string path_;
};

// A shell command run when the test leaves its scope, however it leaves it
// (a failed assertion included): a carrier's server is ended.
class AtEnd {
 public:
  explicit AtEnd(std::string command) : command_(std::move(command)) {}
  ~AtEnd() { std::system(command_.c_str()); }
  AtEnd(const AtEnd&) = delete;
  AtEnd& operator=(const AtEnd&) = delete;

 private:
  std::string command_;
};

std::vector<std::string> user_environment(const Workspace& w) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", std::string("PATH=") + std::getenv("PATH"),
          "HOME=" + w.path(), "SCREENDIR=" + w.path() + "/screens"};
}

std::unique_ptr<PtyTerminal> user_terminal(const Workspace& w, const std::vector<std::string>& argv,
                                           std::vector<std::string> more_environment = {}) {
  PtyTerminal::Options options;
  options.environment = user_environment(w);
  options.environment.insert(options.environment.end(), more_environment.begin(), more_environment.end());
  auto terminal = std::make_unique<PtyTerminal>(options);
  terminal->start(argv);
  return terminal;
}

// The whole run through a carrier, on its client's terminal `t`.
void expect_run_through(PtyTerminal& t, const Workspace& w, bool screen_comes_back) {
  ASSERT_TRUE(t.wait_until([&] { return shows_user_screen(t); })) << t.screen_text();
  w.go();
  ASSERT_TRUE(t.wait_until([&] { return title_panel_whole(t); })) << t.screen_text();
  t.type("back in five\r");
  std::vector<BoxPlace> places;
  for (int cycle = 0; cycle < 3; ++cycle) {
    // The next box, somewhere else (a box may come back to the same place:
    // then the one after it).
    std::optional<BoxPlace> place;
    ASSERT_TRUE(t.wait_until([&] {
      place = whole_box(t);
      return place && (places.empty() || *place != places.back());
    }, 12s)) << "cycle " << cycle << "\n" << t.screen_text();
    places.push_back(*place);
  }
  t.type("x");
  ASSERT_TRUE(t.wait_until([&] { return w.read("status") == "0\n"; })) << t.screen_text();
  if (screen_comes_back) {
    EXPECT_TRUE(t.wait_until([&] { return shows_user_screen(t) && t.cursor().row == kUserRows; })) << t.screen_text();
  } else {
    EXPECT_TRUE(t.wait_until([&] { return clean_page(t); })) << t.screen_text();
  }
}

TEST(CarriersEndToEnd, TmuxWithAnXtermTermInsideItsPane) {
  if (program_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  Workspace w;
  const TmuxServer tmux(w.path(), "set -g status off\nset -g default-terminal tmux-256color\n");
  auto t = user_terminal(w, tmux.client("TERM=xterm-256color " + w.command()));
  expect_run_through(*t, w, true);
}

TEST(CarriersEndToEnd, Dvtm) {
  if (program_path("dvtm").empty()) GTEST_SKIP() << "dvtm is not installed (scripts/deps.sh installs it)";
  Workspace w;
  auto t = user_terminal(w, {program_path("dvtm"), w.command()});
  expect_run_through(*t, w, true);
}

TEST(CarriersEndToEnd, GnuScreenWithEitherAltscreenSetting) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  for (bool altscreen : {true, false}) {
    SCOPED_TRACE(altscreen ? "altscreen on" : "altscreen off");
    Workspace w;
    const std::string config = w.path() + "/screenrc";
    std::ofstream(config) << (altscreen ? "altscreen on\n" : "altscreen off\n");
    mkdir((w.path() + "/screens").c_str(), 0700);
    const AtEnd session_end("SCREENDIR='" + w.path() + "/screens' screen -S carriers -X quit >/dev/null 2>&1");
    auto t = user_terminal(w, {program_path("screen"), "-S", "carriers", "-c", config, "sh", "-c", w.command()});
    expect_run_through(*t, w, altscreen);
  }
}

// mosh-server started for one command on the loopback, killed at the end
// (by the watchdog if the test is killed: it carries the guard entry).
class MoshServer {
 public:
  explicit MoshServer(const Workspace& w) {
    const std::string line = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 mosh-server new -s -c 256 -i 127.0.0.1 -p 60001:60999 -- " +
                             w.command() + " 2>&1";
    FILE* out = popen(line.c_str(), "r");
    char buffer[512];
    while (out != nullptr && std::fgets(buffer, sizeof buffer, out) != nullptr) {
      const std::string text = buffer;
      if (text.starts_with("MOSH CONNECT ")) {
        port_ = text.substr(13, text.find(' ', 13) - 13);
        key_ = text.substr(text.rfind(' ') + 1);
        key_.erase(key_.find_last_not_of("\r\n") + 1);
      }
      const size_t pid_at = text.find("pid = ");
      if (pid_at != std::string::npos) pid_ = std::atoi(text.c_str() + pid_at + 6);
    }
    if (out != nullptr) pclose(out);
  }
  ~MoshServer() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  MoshServer(const MoshServer&) = delete;
  MoshServer& operator=(const MoshServer&) = delete;
  bool started() const { return pid_ > 0 && !port_.empty() && !key_.empty(); }
  const std::string& port() const { return port_; }
  const std::string& key() const { return key_; }

 private:
  pid_t pid_ = -1;
  std::string port_, key_;
};

TEST(CarriersEndToEnd, MoshWithoutAnAlternateScreenOrRep) {
  if (program_path("mosh-server").empty() || program_path("mosh-client").empty()) {
    GTEST_SKIP() << "mosh is not installed (scripts/deps.sh installs it)";
  }
  Workspace w;
  MoshServer server(w);
  ASSERT_TRUE(server.started());
  auto t = user_terminal(w, {program_path("mosh-client"), "127.0.0.1", server.port()}, {"MOSH_KEY=" + server.key()});
  expect_run_through(*t, w, false);
}

// The shell words that wait for the test's go and then keep what is left of
// the input after memoban in the file "left".
std::string left_read_after_go(const Workspace& w) {
  std::string words = "while [ ! -e '";
  words.append(w.path()).append("/go' ]; do sleep 0.01; done; stty -icanon min 0 time 0; head -c 200 | od -An -c > '");
  words.append(w.path()).append("/left'");
  return words;
}

// The shell's script for a late-answer run: `launch` (memoban's path quoted
// at its end), memoban's `arguments`, the status kept, then what is left
// read once the test says go. Appended piece by piece: GCC 12 at -O3 warns
// falsely (-Wrestrict) on a literal added to a temporary string.
std::string late_answer_script(const Workspace& w, std::string_view launch, std::string_view arguments) {
  std::string script(launch);
  script.append("'").append(memoban_binary()).append("' ").append(arguments);
  script.append("; echo $? > '").append(w.path()).append("/status'; ");
  script.append(left_read_after_go(w));
  return script;
}

// A terminal that answers the start-up queries 300 ms late, as over a slow link.
PtyTerminal::Options late_answer_options(const Workspace& w) {
  PtyTerminal::Options options;
  options.environment = user_environment(w);
  options.reply_delay = 300ms;
  return options;
}

// memoban has ended (its status is kept), all it wrote is read, and the
// terminal has sent every answer it held back: from now on nothing more is
// typed, so what the shell finds was left by the run.
bool answers_all_sent_after_the_run(PtyTerminal& t, const Workspace& w) {
  return t.wait_until([&] {
    if (w.read("status").empty()) return false;
    t.drain();
    return !t.replies_held();
  });
}

// Over a slow link the answers to the start-up queries come after the first
// frame was due, and after a short run (the help screen) has drawn its page:
// the program reads them away before it ends, so none is typed at the shell.
TEST(CarriersEndToEnd, AnswersThatComeLateAreNeverLeftForTheShell) {
  Workspace w;
  PtyTerminal t(late_answer_options(w));
  std::string script = late_answer_script(w, "", "'?'");
  script.append("; echo LEFT-READ");
  t.start({"/bin/sh", "-c", script});
  ASSERT_TRUE(answers_all_sent_after_the_run(t, w)) << t.screen_text();
  w.go();
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text().find("LEFT-READ") != std::string::npos; }))
      << t.screen_text();
  EXPECT_EQ(w.read("status"), "0\n");
  EXPECT_EQ(w.read("left"), "") << "typed at the shell";
  EXPECT_EQ(t.screen_text().find("^["), std::string::npos) << t.screen_text();
}

// The same when a signal ends the run while the answers are on their way
// (timeout, a kill): the handler reads them away before it ends the program.
TEST(CarriersEndToEnd, AnswersOnTheirWayWhenASignalEndsTheRunAreNotLeftForTheShell) {
  Workspace w;
  PtyTerminal t(late_answer_options(w));
  t.start({"/bin/sh", "-c", late_answer_script(w, "timeout --foreground -s TERM 0.1 ", "away")});
  ASSERT_TRUE(answers_all_sent_after_the_run(t, w)) << t.screen_text();
  w.go();
  ASSERT_EQ(exit_code(t.wait_exit(10s)), 0) << t.screen_text();
  EXPECT_EQ(w.read("status"), "124\n");  // timeout's own status for a command it ended
  EXPECT_EQ(w.read("left"), "") << "typed at the shell";
}

}  // namespace
