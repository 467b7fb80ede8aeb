// The whole program on a pseudo-terminal, read back through libvterm.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::PtyTerminal;

// A screen of known coloured text, as a user might have left it.
void prefill_user_screen(PtyTerminal& terminal) {
  std::string text = "\x1b[H\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    text += "\x1b[" + std::to_string(30 + row % 8) + ";4" + std::to_string(row % 8) + "m";
    text += "user line " + std::to_string(row);
    text += "\x1b[0m\r\n";
  }
  text += "\x1b[0m$ ";
  terminal.prefill(text);
}

// The row that shows text, or -1.
int row_showing(const PtyTerminal& terminal, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (terminal.row_text(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

TEST(SaverEndToEnd, ShowsTheBoxAndAKeyBringsTheUsersScreenBack) {
  PtyTerminal terminal;
  prefill_user_screen(terminal);
  const std::string before = terminal.screen_text();
  const uint32_t colour_before = terminal.foreground_rgb(2, 0);
  const termios modes_before = terminal.modes();
  terminal.start({memoban_binary(), "hello", "world"});

  // A frame can arrive in more than one read: wait for the whole box and the
  // hidden cursor, not just the first row that shows the message.
  auto box_complete = [&] {
    int at = framed_row(terminal, "HELLO WORLD");
    return at > 0 && at < 24 && !terminal.cursor_visible() &&
           (terminal.row_text(at + 1).find("┘") != std::string::npos ||
            terminal.row_text(at + 1).find("╝") != std::string::npos);
  };
  ASSERT_TRUE(terminal.wait_until(box_complete)) << terminal.screen_text();
  int row = framed_row(terminal, "HELLO WORLD");
  bool single = terminal.row_text(row).find("│ HELLO WORLD │") != std::string::npos;
  // One box of the message's size: 15 columns, 3 rows.
  EXPECT_NE(terminal.row_text(row - 1).find(single ? "┌─────────────┐" : "╔═════════════╗"), std::string::npos);
  EXPECT_NE(terminal.row_text(row + 1).find(single ? "└─────────────┘" : "╚═════════════╝"), std::string::npos);
  for (int r = 0; r < 25; ++r) {
    if (r < row - 1 || r > row + 1) {
      EXPECT_EQ(terminal.row_text(r).find("┌"), std::string::npos) << r;
      EXPECT_EQ(terminal.row_text(r).find("╔"), std::string::npos) << r;
    }
  }
  EXPECT_TRUE(terminal.alternate_screen());
  EXPECT_FALSE(terminal.cursor_visible());
  EXPECT_EQ(row_showing(terminal, "user line"), -1) << "the screen is black but for the box";
  // The termios modes of a running saver: no echo, no line editing, no signals.
  termios running = terminal.modes();
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG), 0u);

  terminal.type("x");
  auto status = terminal.wait_exit(5s);
  EXPECT_EQ(exit_code(status), 0);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.screen_text(), before);
  EXPECT_EQ(terminal.foreground_rgb(2, 0), colour_before);
  termios after = terminal.modes();
  EXPECT_EQ(after.c_lflag, modes_before.c_lflag);
  EXPECT_EQ(after.c_iflag, modes_before.c_iflag);
  EXPECT_EQ(after.c_oflag, modes_before.c_oflag);
}

TEST(SaverEndToEnd, ControlBytesInTheMessageShowAsGlyphsAndNeverAct) {
  PtyTerminal terminal;
  terminal.prefill("\x1b]2;my title\x07");
  terminal.start({memoban_binary(), std::string("a\x1b]2;pwned\x07") + "b\x1b[?1049l\x0e\x9b" + "2J"});
  // ESC shows as an arrow, SO as a double note, a lone C1 CSI byte (not
  // UTF-8 in this locale) as code page 437 code 155, a cent sign; BEL is
  // the one code of the message that acts: it beeps and takes no cell.
  ASSERT_TRUE(terminal.wait_until([&] { return row_showing(terminal, "A←]2;PWNEDB←[?1049L♫¢2J") >= 0; }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.title(), "my title");
  EXPECT_GE(terminal.bells(), 1);
  EXPECT_TRUE(terminal.alternate_screen());
  terminal.type(" ");
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
  EXPECT_EQ(terminal.title(), "my title");
}

// Latin-1 bytes in a UTF-8 locale: the codes they are, so a leading byte
// that is not UTF-8 does not become the ? that asks for help.
TEST(SaverEndToEnd, BytesThatAreNotUtf8AreTheirCodePage437Codes) {
  PtyTerminal terminal;
  terminal.start({memoban_binary(), "\xe9t\xe9"});
  ASSERT_TRUE(terminal.wait_until([&] { return row_showing(terminal, " ΘTΘ ") >= 0; })) << terminal.screen_text();
  terminal.type(" ");
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
}

TEST(SaverEndToEnd, InputFromDevNullEndsAfterTheFirstPause) {
  testing_support::UniqueFd null_fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(null_fd.valid());
  PtyTerminal::Options options;
  options.stdin_fd = null_fd.get();
  PtyTerminal terminal(options);
  auto begin = std::chrono::steady_clock::now();
  terminal.start({memoban_binary(), "away"});
  ASSERT_TRUE(terminal.wait_until([&] { return row_showing(terminal, " AWAY ") >= 0; }));
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 3900ms) << "the pause runs its time";
  EXPECT_FALSE(terminal.alternate_screen());
}

TEST(SaverEndToEnd, InputFromAPipeEndsAfterTheFirstPause) {
  PtyTerminal::Options options;
  options.stdin_bytes = "q";
  PtyTerminal terminal(options);
  terminal.start({memoban_binary(), "away"});
  ASSERT_TRUE(terminal.wait_until([&] { return row_showing(terminal, " AWAY ") >= 0; }));
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 0);
}

}  // namespace
