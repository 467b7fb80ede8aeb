// The whole program under the TERM values people have: a terminal that
// cannot place the cursor is refused and left untouched; an unset or unknown
// TERM runs on the conservative subset.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::memoban_binary;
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

}  // namespace
