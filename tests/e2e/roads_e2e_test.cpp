// Every road out of the program, as a user's shell meets it, in one table:
// the normal end, an error, a break, SIGTERM and the other signals that end
// a process, the reports that standard output refuses, a paste at the
// prompt, a hung-up terminal, closed standard streams, a mouse report and a
// short terminal. After each: the exit status a shell reports (128 + N for a
// signal), the report on the screen where the road has one, and the
// terminal as it was before, read from the emulator's own state.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/terminal_state.h"
#include "tests/support/unique_fd.h"

namespace {

using namespace std::chrono_literals;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::PtyTerminal;
using testing_support::terminal_left_changed;

constexpr char kUserLine[] = "user line 3";  // on the user's screen before the run

// A screen of coloured text and a shell prompt, as a user might have left it.
void prefill_user_screen(PtyTerminal& terminal) {
  std::string text = "\x1b[H\x1b[2J";
  for (int row = 1; row < terminal.rows(); ++row) {
    text += "\x1b[3" + std::to_string(row % 8) + "muser line " + std::to_string(row) + "\x1b[0m\r\n";
  }
  terminal.prefill(text + "$ ");
}

bool shows(const PtyTerminal& terminal, const std::string& text) {
  return terminal.screen_text().find(text) != std::string::npos;
}

// The exit status as a shell reports it: 128 + N for a death by signal N.
int shell_status(std::optional<int> status) {
  if (!status) return -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// Bytes waiting on the terminal for whatever reads it next: the shell.
int left_for_the_shell(const PtyTerminal& terminal) {
  testing_support::UniqueFd tty(open(ptsname(terminal.master_fd()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  int count = -1;
  ioctl(tty.get(), FIONREAD, &count);
  return count;
}

// The saver is up, showing `message` in its box.
void await_box(PtyTerminal& terminal, const std::string& message) {
  ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, message) >= 0; })) << terminal.screen_text();
}

// `text` shows anywhere on the screen (frames drawn from the line-drawing
// set show other characters than the UTF-8 ones).
void await_text(PtyTerminal& terminal, const std::string& text) {
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, text); })) << terminal.screen_text();
}

// The message prompt waits for a key.
void await_prompt(PtyTerminal& terminal) {
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(14).starts_with(": ") && terminal.cursor_visible(); }))
      << terminal.screen_text();
}

// Presses keys until the end sequence's key wait takes one (keys typed in
// its short delay are dropped).
void answer_hit_any_key(PtyTerminal& terminal) {
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, "Hit any key to return to system"); }))
      << terminal.screen_text();
  for (int i = 0; i < 50 && terminal.running(); ++i) {
    terminal.type("k");
    terminal.wait_until([&] { return !terminal.running(); }, 100ms);
  }
}

// At the message prompt: `typed` (which ends in Ctrl+C), then a key for the
// end sequence's prompt.
std::function<void(PtyTerminal&)> prompt_then_break(std::string typed) {
  return [typed](PtyTerminal& terminal) {
    await_prompt(terminal);
    terminal.type(typed);
    answer_hit_any_key(terminal);
  };
}

// The saver for `message`, ended by signal `number` once its box shows.
std::function<void(PtyTerminal&)> box_then_signal(std::string message, int number) {
  return [message, number](PtyTerminal& terminal) {
    await_box(terminal, message);
    terminal.signal(number);
  };
}

// The saver's box is up; a key on the terminal ends its pause, and the poll
// after it finds the redirected standard input at its end.
void box_then_pause_ended(PtyTerminal& terminal) {
  await_box(terminal, "AWAY");
  terminal.type("x");
}

struct Road {
  const char* name;
  std::vector<std::string> argv;            // the command line; memoban_binary() for the program
  std::function<void(PtyTerminal::Options&)> setting;  // how the shell starts it (nullptr: plainly)
  std::function<void(PtyTerminal&)> drive;  // what happens while it runs
  int status;                                // as the shell reports it
  std::string report;                        // on the screen after the end ("": none)
  bool user_screen_back = true;              // the user's text is on the screen after the end
  bool terminal_survives = true;             // false: it hung up, nothing to read back
};

std::string program() { return memoban_binary(); }

// Standard output on a device that refuses every write.
void output_to_full_device(PtyTerminal::Options& options) {
  static testing_support::UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  options.stdout_fd = full.get();
}

// Standard output into a pipe whose reader has gone, as `| true` leaves it.
void output_to_closed_pipe(PtyTerminal::Options& options) {
  static testing_support::UniqueFd write_end = [] {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return testing_support::UniqueFd();
    close(ends[0]);
    return testing_support::UniqueFd(ends[1]);
  }();
  options.stdout_fd = write_end.get();
}

// Standard input from a pipe whose writer lives on and writes nothing, as
// `sleep 100 |` leaves it.
void input_from_open_pipe(PtyTerminal::Options& options) {
  static std::array<testing_support::UniqueFd, 2> ends = [] {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return std::array<testing_support::UniqueFd, 2>{};
    return std::array<testing_support::UniqueFd, 2>{testing_support::UniqueFd(fds[0]), testing_support::UniqueFd(fds[1])};
  }();
  options.stdin_fd = ends[0].get();
}

// The Linux console's entry, which has no alternate screen, in a locale
// without UTF-8, where frames are drawn from the line-drawing set.
void plain_console(PtyTerminal::Options& options) {
  options.environment = {"TERM=linux", "LANG=C", "LC_ALL=C"};
}

const std::vector<Road>& roads() {
  static const std::vector<Road> table = {
      {"normal end: a key ends the saver", {program(), "away"}, nullptr,
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         t.type("x");
       },
       0, ""},
      {"error end: input past end of file at the prompt", {program()},
       [](PtyTerminal::Options& o) { o.stdin_bytes = "no line end"; }, [](PtyTerminal&) {}, 255,
       "Input past end of file in module MEMOBAN  at address ", false},
      {"break: Ctrl+C at the prompt", {program()}, nullptr, prompt_then_break("typed\x03"), 0, ": typed*Break*",
       false},
      {"SIGTERM", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGTERM), 128 + SIGTERM, ""},
      {"SIGHUP", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGHUP), 128 + SIGHUP, ""},
      {"SIGUSR1, a stray kill", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGUSR1), 128 + SIGUSR1, ""},
      {"SIGXCPU, ulimit -t", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGXCPU), 128 + SIGXCPU, ""},
      {"SIGALRM, timeout -s ALRM", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGALRM),
       128 + SIGALRM, ""},
      {"a real-time signal", {program(), "away"}, nullptr, box_then_signal("AWAY", SIGRTMIN + 2),
       128 + SIGRTMIN + 2, ""},
      // The two the C library keeps for its threads, whose sigaction refuses them.
      {"signal 32", {program(), "away"}, nullptr, box_then_signal("AWAY", 32), 128 + 32, ""},
      {"signal 33", {program(), "away"}, nullptr, box_then_signal("AWAY", 33), 128 + 33, ""},
      {"output refused during the saver: > /dev/full", {program(), "away"}, output_to_full_device,
       [](PtyTerminal&) {}, 255, "Disk full in module MEMOBAN  at address "},
      {"output refused during the saver: | true", {program(), "away"}, output_to_closed_pipe,
       [](PtyTerminal&) {}, 255, "Device I/O error in module MEMOBAN  at address "},
      {"output refused by the help screen", {program(), "?"}, output_to_full_device, [](PtyTerminal&) {}, 255,
       "Disk full in module MEMOBAN  at address "},
      // Pasted lines and a pasted Ctrl+C are text: neither accepts the
      // message, nor breaks, nor ends the saver; only the Enter typed after does.
      {"a multi-line paste at the prompt is one line of text and leaves nothing for the shell", {program()}, nullptr,
       [](PtyTerminal& t) {
         await_prompt(t);
         t.type("\x1b[200~gone\rx\x03\r\ntouch FILE\r\x1b[201~");
         ASSERT_TRUE(t.wait_until([&] { return t.row_text(14).starts_with(": gone x touch FILE "); }))
             << t.screen_text();
         ASSERT_TRUE(t.await_input_taken());  // the Enter is typed after the paste, not with it
         t.type("\r");
         await_box(t, "gone x touch FILE");
         t.type("k");
         EXPECT_TRUE(t.wait_until([&] { return !t.running(); }, 10s));
         EXPECT_EQ(left_for_the_shell(t), 0) << "the rest of the paste is the program's";
       },
       0, ""},
      // A terminal that lets pasted text hold the end marker still sends its
      // own last: the rest after a false one is pasted too, no commands.
      {"a paste holding a false end marker ends the saver and leaves nothing for the shell", {program(), "away"},
       nullptr,
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         t.type("\x1b[200~echo one\r\x1b[201~touch FILE\r\x03\x1b[201~");
         EXPECT_TRUE(t.wait_until([&] { return !t.running(); }, 10s));
         EXPECT_EQ(left_for_the_shell(t), 0) << "the rest of the paste is the program's";
       },
       0, ""},
      {"closed standard streams: <&- >&- 2>&-", {program(), "away"},
       [](PtyTerminal::Options& o) { o.streams_closed = true; },
       [](PtyTerminal& t) {
         // The program's screen is up; the box itself goes to standard
         // output, now /dev/null, as printed text does.
         ASSERT_TRUE(t.wait_until([&] { return t.alternate_screen(); }));
         t.type("x");  // ends the pause; standard input, /dev/null too, is at its end
       },
       0, ""},
      // A redirected standard input that stays open is not waited on; one
      // that ends is no report: nothing of the saver's page stays after it.
      {"an open pipe on standard input: sleep 100 | memoban away", {program(), "away"}, input_from_open_pipe,
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         t.type("x");
       },
       0, ""},
      {"redirected input that ends: memoban away </dev/null", {"/bin/sh", "-c", "exec \"$0\" away </dev/null", program()},
       nullptr, box_then_pause_ended, 0, ""},
      {"standard input closed: memoban away 0<&-", {"/bin/sh", "-c", "exec \"$0\" away 0<&-", program()}, nullptr,
       box_then_pause_ended, 0, ""},
      {"standard input and error closed: memoban away 0<&- 2>&-",
       {"/bin/sh", "-c", "exec \"$0\" away 0<&- 2>&-", program()}, nullptr, box_then_pause_ended, 0, ""},
      {"the prompt road from redirected input that ends after the message", {program()},
       [](PtyTerminal::Options& o) { o.stdin_bytes = "AWAY\r"; }, box_then_pause_ended, 0, ""},
      {"an X10 mouse report at the prompt types nothing", {program()}, nullptr,
       prompt_then_break("a\x1b[M !!b\x03"), 0, ": ab*Break*", false},
      {"SGR clicks and the wheel at the prompt type nothing", {program()}, nullptr,
       prompt_then_break("a\x1b[<0;3;4M\x1b[<0;3;4m\x1b[<65;3;4Mb\x03"), 0, ": ab*Break*", false},
      {"a click ends the saver and leaves nothing for the shell", {program(), "away"}, nullptr,
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         EXPECT_NE(t.mouse(), 0) << "mouse reporting is on";
         t.type("\x1b[<0;40;12M\x1b[<0;40;12m");
         EXPECT_TRUE(t.wait_until([&] { return !t.running(); }, 10s)) << "the click ends the saver";
         EXPECT_EQ(left_for_the_shell(t), 0) << "the click's release is the program's";
       },
       0, ""},
      {"the wheel in the old report form ends the saver", {program(), "away"}, nullptr,
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         t.type("\x1b[Ma!!");
         EXPECT_TRUE(t.wait_until([&] { return !t.running(); }, 10s)) << "the wheel ends the saver";
       },
       0, ""},
      {"a terminal shorter than the page: the shell's next line stands alone",
       {"/bin/sh", "-c", "\"$0\" \\?; echo \"RC=$?\"", program()},
       [](PtyTerminal::Options& o) {
         o.rows = 12;
         o.columns = 40;
       },
       [](PtyTerminal&) {}, 0, "\nRC=0\n", false},
      // A terminal without an alternate screen: nothing saves and restores
      // the cursor, the colours and the character set for the program.
      {"no alternate screen, no UTF-8: a key ends the saver", {program(), "away"}, plain_console,
       [](PtyTerminal& t) {
         await_text(t, " AWAY ");
         t.type("x");
       },
       0, "", false},
      // Nothing was read back from this terminal: the screen is left clean.
      {"no alternate screen: SIGTERM during the saver", {program(), "away"}, plain_console,
       [](PtyTerminal& t) {
         await_text(t, " AWAY ");
         t.signal(SIGTERM);
       },
       128 + SIGTERM, "", false},
      {"no alternate screen: SIGHUP during the saver", {program(), "away"}, plain_console,
       [](PtyTerminal& t) {
         await_text(t, " AWAY ");
         t.signal(SIGHUP);
       },
       128 + SIGHUP, "", false},
      {"no alternate screen: Ctrl+C at the prompt", {program()}, plain_console, prompt_then_break("typed\x03"), 0,
       ": typed*Break*", false},
      {"a hung-up terminal with SIGHUP ignored ends the saver", {program(), "away"},
       [](PtyTerminal::Options& o) { o.ignored_signals = {SIGHUP}; },
       [](PtyTerminal& t) {
         await_box(t, "AWAY");
         t.hang_up();
       },
       0, "", true, false},
  };
  return table;
}

class RoadEndToEnd : public testing::TestWithParam<size_t> {};

TEST_P(RoadEndToEnd, StatusReportAndTheTerminalAsItWas) {
  const Road& road = roads()[GetParam()];
  SCOPED_TRACE(road.name);
  PtyTerminal::Options options;
  if (road.setting) road.setting(options);
  PtyTerminal terminal(options);
  prefill_user_screen(terminal);
  const termios modes_before = terminal.modes();
  terminal.start(road.argv);
  road.drive(terminal);
  EXPECT_EQ(shell_status(terminal.wait_exit(15s)), road.status) << terminal.screen_text();
  if (!road.terminal_survives) return;
  if (!road.report.empty()) {
    EXPECT_TRUE(shows(terminal, road.report)) << terminal.screen_text();
  }
  if (road.user_screen_back) {
    EXPECT_TRUE(shows(terminal, kUserLine)) << "the user's screen is back" << terminal.screen_text();
  }
  EXPECT_FALSE(shows(terminal, " AWAY ")) << "the saver's box is left as the user's screen" << terminal.screen_text();
  const termios modes = terminal.modes();
  EXPECT_EQ(modes.c_iflag, modes_before.c_iflag);
  EXPECT_EQ(modes.c_oflag, modes_before.c_oflag);
  EXPECT_EQ(modes.c_lflag, modes_before.c_lflag);
  EXPECT_EQ(modes.c_cc[VMIN], modes_before.c_cc[VMIN]);
  EXPECT_THAT(terminal_left_changed(terminal), testing::IsEmpty()) << terminal.screen_text();
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadEndToEnd, testing::Range(size_t{0}, roads().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = roads()[info.param].name; *c != 0 && name.size() < 60; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return std::to_string(info.param) + "_" + name;
                         });

}  // namespace
