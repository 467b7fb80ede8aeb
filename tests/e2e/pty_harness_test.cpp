// The pseudo-terminal harness itself: what the end-to-end tests rely on it
// for beyond reading the screen back.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::PtyTerminal;

// The number of descriptors this process holds open.
int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(PtyHarness, TheTerminalAnswersQueriesOnTheProgramsInput) {
  PtyTerminal terminal;
  // A cursor position report: the terminal answers "ESC [ 1 ; 1 R".
  terminal.start({"/bin/sh", "-c", "stty raw -echo; printf '\\033[6n'; head -c 6 >/dev/null; printf got"});
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(0).starts_with("got"); })) << terminal.screen_text();
  EXPECT_EQ(terminal.replies(), "\x1b[1;1R");
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
}

TEST(PtyHarness, StandardInputFromBytesEndsAndNoDescriptorOutlivesTheTerminal) {
  testing_support::guard_environment_entry();  // the watchdog's pipe, open for the process's life
  const int before = open_descriptors();
  [] {
    PtyTerminal::Options options;
    options.stdin_bytes = "typed ahead\n";
    PtyTerminal terminal(options);
    terminal.start({"/bin/sh", "-c", "read -r line; printf '<%s>' \"$line\"; read -r more || printf '<end>'; sleep 10"});
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(0).starts_with("<typed ahead><end>"); }))
        << terminal.screen_text();
    // Stops here with the program still running, as a test stopped by a
    // failed assertion does: the terminal must end it and close everything.
  }();
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
