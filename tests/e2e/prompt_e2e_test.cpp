// The title screen, the message prompt and the help screen of the whole
// program on a pseudo-terminal.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::PtyTerminal;

bool shows(const PtyTerminal& terminal, const std::string& text) {
  return terminal.screen_text().find(text) != std::string::npos;
}

// The terminal options for a program whose standard input is a pipe holding
// `bytes`.
PtyTerminal::Options input_from_pipe(std::string bytes) {
  PtyTerminal::Options options;
  options.stdin_bytes = std::move(bytes);
  return options;
}

TEST(PromptEndToEnd, TypedAndEditedMessageGoesIntoTheSaver) {
  PtyTerminal terminal;
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "Memoban Away Notifier"); })) << terminal.screen_text();
  // The prompt and its cursor come last in the frame: once they show, so
  // does the line above them, however the frame's bytes were split.
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).rfind(": ", 0) == 0 && terminal.cursor_visible(); }));
  EXPECT_TRUE(shows(terminal, "Enter your message below (maximum of 72 characters - no commas allowed)"));
  // "helo", Left, Ins, "l", End, " there", Home, Del, Ins, "H": "Hello there"
  // (End and Home turn insert mode off again).
  terminal.type("helo");
  terminal.type("\x1b[D");
  terminal.type("\x1b[2~l");
  terminal.type("\x1b[F there");
  terminal.type("\x1b[H\x1b[3~\x1b[2~H");
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).rfind(": Hello there", 0) == 0; }))
      << terminal.screen_text();
  terminal.type("\r");
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "Hello there") >= 0; })) << terminal.screen_text();
  terminal.type("q");
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
  EXPECT_FALSE(terminal.alternate_screen());
}

TEST(PromptEndToEnd, ACommaIsRefusedAndAQuotedLineAccepted) {
  PtyTerminal terminal;
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).rfind(": ", 0) == 0 && terminal.cursor_visible(); }));
  terminal.type("Hello, world\r");
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(16).rfind("Redo from start", 0) == 0; }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(14).substr(0, 14), ": Hello, world");
  EXPECT_EQ(terminal.row_text(17).substr(0, 2), ": ");
  terminal.type("\"Hello, world\"\r");
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "Hello, world") >= 0; })) << terminal.screen_text();
  terminal.type("q");
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
}

TEST(PromptEndToEnd, CtrlCAtThePromptBreaksAndWaitsForAKey) {
  PtyTerminal terminal;
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).rfind(": ", 0) == 0 && terminal.cursor_visible(); }));
  terminal.type("abc\x03");
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "Hit any key to return to system"); }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(14).substr(0, 12), ": abc*Break*");
  EXPECT_TRUE(terminal.running()) << "it waits for the key";
  // Keys typed during the prompt's short delay are discarded, so keep
  // pressing until one is taken.
  std::optional<int> status;
  for (int i = 0; i < 50 && !status; ++i) {
    terminal.type("k");
    status = terminal.wait_exit(100ms);
  }
  EXPECT_EQ(exit_code(status), 0);
  EXPECT_TRUE(shows(terminal, "*Break*")) << "the report stays on the terminal";
}

TEST(PromptEndToEnd, HelpTextStaysOnTheTerminal) {
  PtyTerminal terminal;
  terminal.prefill("old text\r\n");
  terminal.start({memoban_binary(), "?"});
  EXPECT_EQ(exit_code(terminal.wait_exit(5s)), 0);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_EQ(terminal.row_text(1).substr(0, 79),
            "MEMOBAN.EXE         Memoban Away Message Notifier        (c) MEMOBAN developers");
  EXPECT_TRUE(shows(terminal, "   USAGE:   MEMOBAN { message_text | ? | /? | /m }"));
  EXPECT_TRUE(shows(terminal, "   cated to 72 characters and converted to upper case."));
  EXPECT_EQ(terminal.cursor().row, 18) << "the cursor at row 19, column 1";
  EXPECT_EQ(terminal.cursor().col, 0);
  EXPECT_TRUE(terminal.cursor_visible());
}

TEST(PromptEndToEnd, MessageFromAPipeThenTheEndOfInputEndsTheSaver) {
  PtyTerminal terminal(input_from_pipe("hello\n"));
  terminal.start({memoban_binary()});
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "hello") >= 0; })) << terminal.screen_text();
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 0);
}

TEST(PromptEndToEnd, AnUnendedLineFromAPipeIsInputPastEndOfFile) {
  PtyTerminal terminal(input_from_pipe("hello"));
  terminal.start({memoban_binary()});
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 255);
  EXPECT_TRUE(shows(terminal, "Input past end of file in module MEMOBAN  at address ")) << terminal.screen_text();
  EXPECT_FALSE(shows(terminal, "Hit any key")) << "no prompt with a redirected stream";
}

}  // namespace
