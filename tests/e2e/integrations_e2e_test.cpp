// The integrations the README and the manual page give, each run as a user
// sets it up: GNU screen's blanker after idle time, zsh's TMOUT with
// TRAPALRM, and the bash recipe. The idle times are one second of real time:
// the shells and screen count it themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/terminal_state.h"

namespace {

using namespace std::chrono_literals;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::program_path;
using testing_support::PtyTerminal;
using testing_support::terminal_left_changed;

// The folder of the memoban binary under test, first on PATH as after an install.
std::string memoban_folder() {
  const std::string binary = memoban_binary();
  return binary.substr(0, binary.rfind('/'));
}

// A private folder with a configuration file, removed at the end.
class UserSetup {
 public:
  UserSetup() : folder_("memoban-integration"), path_(folder_.path()) { mkdir((path_ + "/screens").c_str(), 0700); }
  // The GNU screen session the setup starts is quit at the end (killed by
  // the watchdog if the test is killed).
  ~UserSetup() {
    if (screen_started_) {
      std::system(("SCREENDIR='" + path_ + "/screens' screen -S memoban-blanker -X quit >/dev/null 2>&1").c_str());
    }
  }
  UserSetup(const UserSetup&) = delete;
  UserSetup& operator=(const UserSetup&) = delete;

  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ + "/" + name) << content;
    return path_ + "/" + name;
  }
  // The terminal's environment: memoban on PATH, a UTF-8 locale, a private
  // place for screen's sessions.
  std::vector<std::string> environment() const {
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
            "PATH=" + memoban_folder() + ":" + std::getenv("PATH"), "HOME=" + path_, "SCREENDIR=" + path_ + "/screens"};
  }
  const std::string& path() const { return path_; }
  // The command line of a GNU screen session of the setup's, with this
  // configuration, running `command`.
  std::vector<std::string> screen_client(const std::string& config, const std::string& command) {
    screen_started_ = true;
    return {program_path("screen"), "-S", "memoban-blanker", "-c", config, "sh", "-c", command};
  }

 private:
  bool screen_started_ = false;
  testing_support::GuardedFolder folder_;  // removed at the end, by the watchdog if the test is killed
  std::string path_;
};

// True while the terminal shows the marker line the shell printed.
bool shows(const PtyTerminal& t, const std::string& text) { return t.screen_text().find(text) != std::string::npos; }

// The saver comes up by itself after the idle second; a key ends it and the
// shell's marker line is on the screen again.
void expect_saver_after_idle_then_back(PtyTerminal& terminal, const std::string& marker) {
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, marker); })) << terminal.screen_text();
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; }, 10s)) << terminal.screen_text();
  EXPECT_FALSE(shows(terminal, marker)) << "the saver covers the screen";
  terminal.type("x");
  EXPECT_TRUE(terminal.wait_until([&] { return shows(terminal, marker) && framed_row(terminal, "AWAY") < 0; }))
      << terminal.screen_text();
}

TEST(IntegrationEndToEnd, GnuScreenBlankerAfterIdleTime) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  UserSetup setup;
  const std::string config = setup.write("screenrc", "blankerprg memoban AWAY\nidle 1 blanker\n");
  PtyTerminal::Options options;
  options.environment = setup.environment();
  PtyTerminal terminal(options);
  terminal.start(setup.screen_client(config, "echo screen marker; exec sleep 600"));
  expect_saver_after_idle_then_back(terminal, "screen marker");
}

// GNU screen closes its blanker's terminal before it tells the blanker to
// end, so nothing the blanker sends on its way out arrives: whatever mode it
// set on the user's terminal and screen does not reset itself stays. Here
// screen keeps the normal screen (ti@:te@, as users set it for their
// scroll-back), and after the key the terminal is as screen had it before.
TEST(IntegrationEndToEnd, GnuScreenBlankerLeavesTheTerminalAsScreenHadIt) {
  if (program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/deps.sh installs it)";
  UserSetup setup;
  const std::string config = setup.write("screenrc", "termcapinfo xterm* ti@:te@\nblankerprg memoban AWAY\n");
  PtyTerminal::Options options;
  options.environment = setup.environment();
  PtyTerminal terminal(options);
  terminal.start(setup.screen_client(config, "echo screen marker; exec sleep 600"));
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "screen marker"); })) << terminal.screen_text();
  const std::vector<std::string> before = terminal_left_changed(terminal);
  terminal.type("\x01:blanker\r");
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; })) << terminal.screen_text();
  terminal.type("x");
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "screen marker") && framed_row(terminal, "AWAY") < 0; }))
      << terminal.screen_text();
  std::vector<std::string> after = terminal_left_changed(terminal);
  // Screen shows its cursor again with the entry's cnorm, whose CSI ?12l
  // stops the blinking.
  std::erase(after, "cursor not in its default shape");
  EXPECT_EQ(after, before);
}

TEST(IntegrationEndToEnd, ZshTmoutWithTrapalrm) {
  if (program_path("zsh").empty()) GTEST_SKIP() << "zsh is not installed (scripts/deps.sh installs it)";
  UserSetup setup;
  setup.write(".zshrc", "PS1='zsh$ '\nTMOUT=1\nTRAPALRM() { memoban AWAY }\necho zsh marker\n");
  PtyTerminal::Options options;
  options.environment = setup.environment();
  options.environment.push_back("ZDOTDIR=" + setup.path());
  PtyTerminal terminal(options);
  terminal.start({program_path("zsh"), "-i"});
  expect_saver_after_idle_then_back(terminal, "zsh marker");
}

// The bash recipe of the README, with one second instead of five minutes.
constexpr const char* kBashRecipe = R"(MEMOBAN_IDLE=1
memoban_idle_arm() {
  [ -n "${MEMOBAN_TIMER-}" ] && kill "$MEMOBAN_TIMER" 2>/dev/null
  MEMOBAN_TIMER=$(sh -c 'trap "kill \$! 2>/dev/null; exit" TERM; sleep "$2" & wait; kill -ALRM "$1"' \
    sh $$ "$MEMOBAN_IDLE" >/dev/null 2>&1 & echo $!)
}
trap 'memoban AWAY; memoban_idle_arm' ALRM
PROMPT_COMMAND="memoban_idle_arm${PROMPT_COMMAND:+;$PROMPT_COMMAND}"
PS0='${MEMOBAN_TIMER:+$(kill "$MEMOBAN_TIMER" 2>/dev/null)}'
)";

TEST(IntegrationEndToEnd, BashIdlePromptRecipe) {
  if (program_path("bash").empty()) GTEST_SKIP() << "bash is not installed";
  UserSetup setup;
  const std::string rc = setup.write("bashrc", std::string(kBashRecipe) + "PS1='bash$ '\necho bash marker\n");
  PtyTerminal::Options options;
  options.environment = setup.environment();
  PtyTerminal terminal(options);
  terminal.start({program_path("bash"), "--noprofile", "--rcfile", rc, "-i"});
  expect_saver_after_idle_then_back(terminal, "bash marker");
  // A command that runs longer than the idle time is not interrupted by the saver.
  terminal.type("sleep 2; echo long command $((40 + 2))\r");
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "long command 42"); }, 10s)) << terminal.screen_text();
  // Had the alarm gone off during the command, the saver would follow its end at once;
  // the next one is due a whole idle second after the new prompt.
  EXPECT_FALSE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; }, 500ms));
}

}  // namespace
