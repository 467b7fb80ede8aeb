// The whole program under the TERM values people have: a terminal that
// cannot place the cursor is refused and left untouched; an unset or unknown
// TERM runs on the conservative subset; a hostile entry of the user's own
// terminfo folder, or a TERM full of controls, sends nothing of its own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::GuardedFolder;
using testing_support::memoban_binary;
using testing_support::program_path;
using testing_support::PtyTerminal;

// The environment of a run with this TERM (nullptr: unset).
std::vector<std::string> environment_with(const char* term) {
  std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  if (term != nullptr) environment.push_back(std::string("TERM=") + term);
  return environment;
}

TEST(TerminalTypesEndToEnd, ATerminalThatCannotPlaceTheCursorIsRefusedAndLeftUntouched) {
  // Entries without cursor addressing, and hard-copy ones (tty33, lpr),
  // which the terminfo library refuses to set up at all.
  for (const char* term : {"dumb", "glasstty", "tty33", "lpr"}) {
    SCOPED_TRACE(term);
    PtyTerminal::Options options;
    options.environment = environment_with(term);
    PtyTerminal terminal(options);
    terminal.prefill("user screen\r\n");
    const termios modes_before = terminal.modes();
    const auto started = std::chrono::steady_clock::now();
    terminal.start({memoban_binary(), "away"});
    const int code = exit_code(terminal.wait_exit(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "refused within a moment";
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the program ended";
    // One line on standard error (the terminal here), and nothing else at all.
    EXPECT_EQ(terminal.output(), std::string("memoban: the terminal \"") + term + "\" cannot place the cursor\r\n");
    EXPECT_EQ(terminal.row_text(0).find("user screen"), 0u);
    EXPECT_EQ(terminal.row_text(1).find(std::string("memoban: the terminal \"") + term + "\""), 0u);
    const termios after = terminal.modes();
    EXPECT_EQ(after.c_lflag, modes_before.c_lflag);
    EXPECT_EQ(after.c_iflag, modes_before.c_iflag);
    EXPECT_EQ(after.c_oflag, modes_before.c_oflag);
  }
}

TEST(TerminalTypesEndToEnd, AnUnsetOrUnknownTermRunsOnTheConservativeSubset) {
  for (const char* term : {static_cast<const char*>(nullptr), "no-such-terminal-here", "vt100"}) {
    SCOPED_TRACE(term ? term : "(unset)");
    PtyTerminal::Options options;
    options.environment = environment_with(term);
    PtyTerminal terminal(options);
    terminal.start({memoban_binary(), "away"});
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; })) << terminal.screen_text();
    terminal.type("k");
    EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
  }
}

// A terminfo folder of the user's own (TERMINFO) with the entries compiled
// from `source` by tic.
class TerminfoFolder {
 public:
  explicit TerminfoFolder(const std::string& source) : folder_("memoban-terminfo") {
    const std::string file = folder_.path() + "/entries.src";
    std::ofstream(file) << source;
    compiled_ = std::system(("tic -x -o '" + path() + "' '" + file + "' 2>/dev/null").c_str()) == 0;
  }
  const std::string& path() const { return folder_.path(); }
  bool compiled() const { return compiled_; }

 private:
  GuardedFolder folder_;
  bool compiled_ = false;
};

// The entry's keypad strings try a title, a clipboard write and a device
// control string; its F1 an OSC. The program sends none of them.
TEST(TerminalTypesEndToEnd, AHostileEntrySendsNoControlStringOfItsOwn) {
  if (program_path("tic").empty()) GTEST_SKIP() << "tic is not installed";
  const TerminfoFolder terminfo(
      "hostile-title|keypad strings that set the title and write the clipboard,\n"
      "\tsmkx=\\E]2;PWNED\\E\\\\, rmkx=\\E]52;c;cm0gLXJmIH4K\\E\\\\, use=xterm-256color,\n"
      "hostile-dcs|a keypad string that asks the terminal back,\n"
      "\tsmkx=\\EP$q m\\E\\\\, rmkx=\\E[?1l\\E>, kf1=\\E]11;?\\E\\\\, use=xterm-256color,\n");
  ASSERT_TRUE(terminfo.compiled());
  for (const char* term : {"hostile-title", "hostile-dcs"}) {
    SCOPED_TRACE(term);
    PtyTerminal::Options options;
    options.environment = environment_with(term);
    options.environment.push_back("TERMINFO=" + terminfo.path());
    PtyTerminal terminal(options);
    terminal.start({memoban_binary(), "away"});
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "AWAY") >= 0; })) << terminal.screen_text();
    terminal.type("k");
    EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
    // The program's own questions (DECRQSS of the cursor shape, OSC 10/11)
    // go out; the entry's strings do not.
    for (const char* introducer : {"\x1b]2;", "\x1b]52;", "\x1bP$q m"}) {
      EXPECT_EQ(terminal.output().find(introducer), std::string::npos) << introducer;
    }
    EXPECT_EQ(terminal.title(), "") << "the title is left alone";
  }
}

// An entry named with controls ESC ] ... BEL (a copy of one that cannot
// place the cursor) is refused with the name shown escaped.
TEST(TerminalTypesEndToEnd, ATermOfControlBytesIsShownEscapedInTheRefusal) {
  if (program_path("tic").empty()) GTEST_SKIP() << "tic is not installed";
  const TerminfoFolder terminfo("memoban-refused|a terminal that cannot place the cursor,\n\tam, cols#80, bel=^G,\n");
  ASSERT_TRUE(terminfo.compiled());
  const std::string name = "\x1b]2;x\x07";
  mkdir((terminfo.path() + "/\x1b").c_str(), 0700);
  ASSERT_EQ(std::rename((terminfo.path() + "/m/memoban-refused").c_str(), (terminfo.path() + "/\x1b/" + name).c_str()), 0);
  PtyTerminal::Options options;
  options.environment = environment_with(name.c_str());
  options.environment.push_back("TERMINFO=" + terminfo.path());
  PtyTerminal terminal(options);
  terminal.start({memoban_binary(), "away"});
  EXPECT_NE(exit_code(terminal.wait_exit(5s)), 0);
  EXPECT_EQ(terminal.output(), "memoban: the terminal \"\\x1b]2;x\\x07\" cannot place the cursor\r\n");
}

}  // namespace
