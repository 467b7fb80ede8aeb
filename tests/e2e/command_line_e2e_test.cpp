// The command line of the whole program: characters from the locale, and
// the two answers every Unix program gives without starting.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/unique_fd.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::PtyTerminal;
using testing_support::UniqueFd;

// Each case starts the program on a fresh terminal with one UTF-8 argument and judges how it was
// read by what the screen then shows.
TEST(CommandLineEndToEnd, Utf8ArgumentsAreCharactersForTheCutCaseAndSwitches) {
  std::string e_acutes;
  // Each accent is two bytes, so 71 of them and "ab" make 73 characters but 144 bytes. A cut at 72
  // characters drops just the "b"; a cut at 72 bytes would leave only 36 accents.
  for (int i = 0; i < 71; ++i) e_acutes += "\xc3\xa9";
  struct Case {
    const char* name;
    std::string argument;
    std::string boxed;  // the message the saver shows; empty: the monochrome title screen
  };
  for (const Case& c : {Case{"accents are not cased", "\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},
                        Case{"the 72-character cut counts characters", e_acutes + "ab", e_acutes + "A"},
                        Case{"character 254 selects monochrome", "\xe2\x96\xa0", ""}}) {
    SCOPED_TRACE(c.name);
    PtyTerminal terminal;
    terminal.start({memoban_binary(), c.argument});
    if (!c.boxed.empty()) {
      ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, c.boxed) >= 0; })) << terminal.screen_text();
    } else {
      ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(6).find("Memoban Away Notifier") != std::string::npos; }))
          << terminal.screen_text();
      EXPECT_EQ(terminal.foreground_rgb(4, 24), 0xFFFFFFu) << "white frame: monochrome";
    }
  }
}

TEST(CommandLineEndToEnd, HelpAndVersionArePlainTextOnStandardOutput) {
  // Opening this device succeeds and writes to it fail with ENOSPC. It is opened outside the loop
  // so that the descriptor stays valid for both refused runs.
  const UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  struct Case {
    const char* argument;
    bool refused;        // standard output is a full device: the write fails
    const char* starts;  // what the terminal shows
    int status;
  };
  // Standard output is the full device in these cases, so this text can reach the terminal only
  // through another descriptor.
  const char* const kRefused = "memoban: cannot write to standard output\r\n";
  for (const Case c : {Case{"--help", false, "Usage: memoban [--lock] [--] [message_text]\r\n", 0},
                       Case{"--version", false, "memoban 1.0\r\n", 0}, Case{"--help", true, kRefused, 1},
                       Case{"--version", true, kRefused, 1}}) {
    SCOPED_TRACE(std::string(c.argument) + (c.refused ? " > /dev/full" : ""));
    PtyTerminal::Options options;
    if (c.refused) options.stdout_fd = full.get();
    PtyTerminal terminal(options);
    terminal.prefill("user screen$ ");
    // What the terminal received before the start is measured here, so that cutting off this
    // length leaves only what the program run added.
    const std::string before = terminal.output();
    terminal.start({memoban_binary(), c.argument});
    EXPECT_EQ(exit_code(terminal.wait_exit(5s)), c.status);
    const std::string out = terminal.output().substr(before.size());
    // Only the beginning is compared, so further lines may follow the usage line.
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "nothing but the text reaches the terminal";
    // The 13 characters of the prefilled prompt must still open the top row, which a cleared
    // screen or an overwritten line would break.
    EXPECT_EQ(terminal.row_text(0).substr(0, 13), "user screen$ ");
  }
}

}  // namespace
