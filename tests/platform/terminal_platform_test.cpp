// The terminal platform on pseudo-terminals, read back through libvterm:
// terminal modes, the screen handed back, keys, waits, signals and streams,
// in this process or in forked children. Only pseudo-terminals are ever put
// into raw mode here.
#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/session/signals.h"
#include "platform/terminal/session/tty_io.h"
#include "tests/support/page.h"
#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/terminal_state.h"
#include "tests/support/scoped.h"
#include "tests/support/terminal/platform_pty.h"

namespace {

using namespace std::chrono_literals;
using platform::Cell;
using platform::CursorShape;
using platform::DisplayFrame;
using platform::IoStatus;
using platform::KeyEntry;
using platform::KeyKind;
using platform::TerminalConfig;
using platform::TerminalPlatform;
using testing_support::await_poll;
using testing_support::await_user_screen;
using testing_support::Child;
using testing_support::child_dies_with_parent;
using testing_support::config_without_alternate_screen;
using testing_support::expect_same_modes;
using testing_support::expect_user_screen_written_back;
using testing_support::fork_on_terminal;
using testing_support::is_raw;
using testing_support::kTextAttr;
using testing_support::kWaitingText;
using testing_support::Page;
using testing_support::Pipe;
using testing_support::PlatformPty;
using testing_support::PtyTerminal;
using testing_support::read_report;
using testing_support::run_until_signalled;
using testing_support::ScopedEnv;
using testing_support::TempFile;
using testing_support::UniqueFd;
using testing_support::user_console_image;
using testing_support::user_row_text;

constexpr int64_t kMs = 1'000'000;
const KeyEntry kBreak{KeyKind::Break, 0};
const KeyEntry kEsc{KeyKind::Character, 27};
const KeyEntry kUp{KeyKind::Extended, 0x48};

// What the platform sends to undo its modes on the pseudo-terminals' terminal.
const std::string kTerminalLeaveSequence = platform::terminal_modes(testing_support::xterm_capabilities()).leave;

KeyEntry character(char c) { return {KeyKind::Character, static_cast<uint8_t>(c)}; }

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// --- modes and the screen --------------------------------------------------

TEST(TerminalModes, RawWhileRunningBackAfterStopAndNothingWrittenUntilAFrame) {
  PlatformPty pty;
  const termios before = pty.modes();
  ASSERT_FALSE(is_raw(before));
  {
    TerminalPlatform platform(pty.config());
    ASSERT_FALSE(platform.headless());
    ASSERT_TRUE(platform.start());
    EXPECT_TRUE(is_raw(pty.modes()));
    EXPECT_TRUE(pty.nothing_written()) << "nothing on the display changes at start";
    platform.stop();
    expect_same_modes(pty.modes(), before);
    platform.stop();
  }
  EXPECT_TRUE(pty.nothing_written()) << "nothing shown and nothing changed: nothing to hand back";
}

TEST(TerminalModes, KeysTypedAheadStayInTheTerminalAfterStop) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  pty.type("xyz");
  platform.stop();
  char typed[8] = {};
  ASSERT_EQ(pty.bytes_waiting(), 3);
  ASSERT_EQ(read(pty.tty, typed, sizeof typed), 3);
  EXPECT_STREQ(typed, "xyz");
}

TEST(TerminalScreen, StopHandsTheScreenBackAndAChangedFinalPageStays) {
  struct Case {
    const char* name;
    bool presented;
    bool changed;
  };
  for (Case c : {Case{"frames shown, page back as it was", true, false},
                 Case{"frames shown, final page changed", true, true},
                 Case{"nothing shown, final page changed", false, true}}) {
    SCOPED_TRACE(c.name);
    PlatformPty pty;
    pty.terminal.prefill("\x1b[H\x1b[2Juser screen line 1\r\nuser screen line 2\r\n$ ");
    const std::string before = pty.terminal.screen_text();
    const termios modes_before = pty.modes();
    {
      TerminalPlatform platform(pty.config());
      ASSERT_TRUE(platform.start());
      if (c.presented) {
        platform.display_present(Page().write(5, 10, "SHOWN PAGE", kTextAttr).frame());
        ASSERT_TRUE(pty.wait_output("SHOWN PAGE"));
        EXPECT_TRUE(pty.terminal.alternate_screen());
        EXPECT_NE(pty.terminal.output().find("\x1b[?7l"), std::string::npos) << "autowrap off";
        EXPECT_NE(pty.terminal.output().find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";
      }
      Page final_page;
      DisplayFrame final_frame = final_page.write(1, 1, "FINAL PAGE", kTextAttr).frame(CursorShape::Underline);
      final_frame.cursor_row = 2;
      platform.display_close(final_frame, c.changed);
      platform.stop();
    }
    if (c.changed) {
      // The page from the top-left corner, the cursor where the frame has it.
      EXPECT_TRUE(pty.terminal.wait_until([&] {
        VTermPos cursor = pty.terminal.cursor();
        return pty.terminal.row_text(0).starts_with("FINAL PAGE") && cursor.row == 1 && cursor.col == 0;
      })) << pty.terminal.screen_text();
    } else {
      ASSERT_TRUE(pty.output_ends_with_leave());
      EXPECT_EQ(pty.terminal.screen_text(), before);
    }
    const std::string& out = pty.terminal.output();
    size_t leave = out.find(kTerminalLeaveSequence);
    if (c.presented) {
      ASSERT_NE(leave, std::string::npos);
      EXPECT_GT(leave, out.find("SHOWN PAGE"));
      if (c.changed) {
        EXPECT_LT(leave, out.find("FINAL PAGE")) << "the final page goes on the normal screen";
      }
    } else {
      EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos) << "never on the alternate screen";
    }
    EXPECT_FALSE(pty.terminal.alternate_screen());
    EXPECT_TRUE(pty.terminal.cursor_visible());
    expect_same_modes(pty.modes(), modes_before);
  }
}

TEST(TerminalScreen, OnAShortTerminalTheFinalPageShowsTheRowsUpToItsCursor) {
  struct Case {
    const char* name;
    int cursor_row;       // in the final page, 1-based
    int shown_row;        // where the cursor stands on the terminal, 0-based
    const char* top_row;  // what the terminal's top row shows
  };
  for (Case c : {Case{"cursor below the first rows", 24, 11, "ROW 13"},
                 Case{"cursor on the last of the first rows", 12, 11, "ROW 1"},
                 Case{"cursor on a row above it", 5, 4, "ROW 1"}}) {
    SCOPED_TRACE(c.name);
    PtyTerminal::Options options;
    options.rows = 12;
    options.columns = 40;
    PlatformPty pty(options);
    {
      TerminalPlatform platform(pty.config());
      ASSERT_TRUE(platform.start());
      Page page;
      for (int row = 1; row <= platform::kRows; ++row) page.write(row, 1, "ROW " + std::to_string(row), kTextAttr);
      DisplayFrame final_frame = page.frame();
      final_frame.cursor_row = c.cursor_row;
      platform.display_close(final_frame, true);
      platform.stop();
    }
    pty.terminal.wait_exit(0ms);
    EXPECT_TRUE(pty.terminal.wait_until([&] { return pty.terminal.row_text(0).starts_with(std::string(c.top_row) + " "); }))
        << pty.terminal.screen_text();
    VTermPos cursor = pty.terminal.cursor();
    EXPECT_EQ(cursor.row, c.shown_row) << pty.terminal.screen_text();
    EXPECT_EQ(cursor.col, 0);
  }
}

// --- keys ------------------------------------------------------------------

TEST(TerminalKeys, AKeyIsReadWithoutTouchingTheBytesAfterIt) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  pty.type("\x1b[Ab");
  EXPECT_EQ(platform.keyboard_read(false), kUp);
  EXPECT_EQ(pty.bytes_waiting(), 1) << "the next key is still the terminal's";
  EXPECT_TRUE(platform.keyboard_ready());
  EXPECT_EQ(platform.keyboard_read(false), character('b'));
  EXPECT_FALSE(platform.keyboard_ready());
  EXPECT_EQ(platform.keyboard_read(false), std::nullopt);
}

// A character code page 437 lacks is no key, unless a password is read:
// then it comes as Text, with the character as typed.
TEST(TerminalKeys, CharactersWithoutACodeComeOnlyWhileWanted) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  pty.type("\xd0\xb6x");  // Cyrillic zhe, x
  EXPECT_EQ(platform.keyboard_read(false), character('x'));
  platform.keyboard_want_text(true);
  pty.type("\xd0\xb6\xe2\x82\xac\xc3\xa9");  // zhe, euro sign, e acute
  EXPECT_EQ(platform.keyboard_read(false), (KeyEntry{KeyKind::Text, 0, false, 0x436}));
  EXPECT_EQ(platform.keyboard_read(false), (KeyEntry{KeyKind::Text, 0, false, 0x20AC}));
  EXPECT_EQ(platform.keyboard_read(false), (KeyEntry{KeyKind::Character, 0x82, false, 0xE9}));
  platform.keyboard_want_text(false);
  pty.type("\xe2\x82\xacy");
  EXPECT_EQ(platform.keyboard_read(false), character('y'));
  platform.stop();
}

TEST(TerminalKeys, TheEntrysKeyStringsAreKeysAndKeypadTransmitIsOnWhileTheProgramDraws) {
  PlatformPty pty;
  TerminalConfig config = pty.config();
  config.capabilities->keys.push_back({"\x1b[4h", platform::PcKey::Ins});  // an older entry's Insert
  config.capabilities->keypad_on = "\x1b[?1h\x1b=";
  config.capabilities->keypad_off = "\x1b[?1l\x1b>";
  {
    TerminalPlatform platform(config);
    ASSERT_TRUE(platform.start());
    pty.type("\x1b[4h");
    EXPECT_EQ(platform.keyboard_read(false), (KeyEntry{KeyKind::Extended, 0x52}));
    platform.display_present(Page().frame());
    ASSERT_TRUE(pty.wait_output("\x1b[?1h\x1b="));
    platform.stop();
  }
  const std::string& out = pty.terminal.output();
  EXPECT_GT(out.find("\x1b[?1l\x1b>"), out.find("\x1b[?1h\x1b=")) << "switched off again on the way out";
}

TEST(TerminalKeys, APartialSequenceIsNotPendingAndIsFinishedOrDroppedByARead) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  // A lone Esc: only the decoder's timeout tells it from a sequence, but a
  // poll still gets the key instead of missing it until the next poll.
  pty.type("\x1b");
  EXPECT_FALSE(platform.keyboard_ready());
  EXPECT_EQ(platform.keyboard_read(false), kEsc);
  // A sequence that never ends is dropped whole, never typed as characters.
  pty.type("\x1b[1;5");
  EXPECT_FALSE(platform.keyboard_ready());
  EXPECT_EQ(platform.keyboard_read(false), std::nullopt);
  EXPECT_FALSE(platform.keyboard_ready());
  pty.type("q");
  EXPECT_EQ(platform.keyboard_read(false), character('q'));
}

TEST(TerminalKeys, SigintIsTheBreakKeyAndDiscardDropsEverythingWaiting) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  raise(SIGINT);
  EXPECT_TRUE(platform.keyboard_ready());
  EXPECT_EQ(platform.keyboard_read(false), kBreak);
  EXPECT_EQ(platform.keyboard_read(false), std::nullopt);

  raise(SIGINT);
  pty.type("ab\x1b[A");
  platform.keyboard_discard();
  EXPECT_FALSE(platform.keyboard_ready());
  EXPECT_EQ(pty.bytes_waiting(), 0);
  EXPECT_EQ(platform.keyboard_read(false), std::nullopt);

  // While a read waits for a key.
  pid_t reader = gettid();
  std::thread sender([&] {
    if (await_poll(reader)) kill(getpid(), SIGINT);
  });
  std::optional<KeyEntry> key = platform.keyboard_read(true);
  sender.join();
  EXPECT_EQ(key, kBreak);
}

// The answers to the start-up queries are read a few bytes at a time, but
// never past the one that ends the round trip: keys typed right behind it
// stay in the terminal, as keys typed ahead always do. A key among the
// answers is read with them and kept.
TEST(TerminalKeys, KeysRightBehindTheLastStartUpAnswerStayInTheTerminal) {
  struct Case {
    const char* name;
    std::string answers;
    std::optional<KeyEntry> first;  // the key the answers held, if any
  };
  const std::string reports = "\x1b[5;7R\x1b[5;7R\x1b[3;1R\x1b[3;3R\x1b[3;5R";
  for (const Case& c : {Case{"DA1 from a terminal that reports no cursor", "\x1b[?1;2c", std::nullopt},
                        Case{"the shortest DA1 the decoder takes", "\x1b[?c", std::nullopt},
                        Case{"every cursor report, DA1 and the last report", reports + "\x1b[?62;22c\x1b[3;1R",
                             std::nullopt},
                        Case{"the same with the shortest reports", "\x1b[;R\x1b[;R\x1b[;R\x1b[;R\x1b[;R\x1b[?c\x1b[;R",
                             std::nullopt},
                        Case{"what an xterm answers",
                             reports + "\x1b]10;rgb:0000/0000/0000\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1bP1$r2 q\x1b\\" +
                                 "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2c\x1b[3;1R",
                             std::nullopt},
                        Case{"no DA1, and the shortest answers after DA2", "\x1b[;R\x1b[;R\x1b[;R\x1b[;R\x1b[;R\x1b[>1c\x1b[;R",
                             std::nullopt},
                        Case{"a key among the answers", reports + "q\x1b[?62;22c\x1b[3;1R", character('q')}}) {
    SCOPED_TRACE(c.name);
    PlatformPty pty;
    TerminalConfig config = pty.config();
    config.queries = true;
    TerminalPlatform platform(config);
    ASSERT_TRUE(platform.start());
    pty.type(c.answers + "xyz");
    platform.display_present(Page().frame());
    EXPECT_EQ(pty.bytes_waiting(), 3);
    if (c.first) {
      EXPECT_EQ(platform.keyboard_read(false), c.first);
    }
    EXPECT_EQ(platform.keyboard_read(false), character('x'));
    EXPECT_EQ(pty.bytes_waiting(), 2);
  }
}

// Waits until the program has read all that was typed; false when it
// does not within 10 s.
bool await_all_read(const PlatformPty& pty) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (pty.bytes_waiting() == 0) return true;
    std::this_thread::sleep_for(100us);
  }
  return false;
}

TEST(TerminalKeys, TheRestOfAPasteGoesWithTheProgramAndKeysTypedAfterItStay) {
  struct Case {
    const char* name;
    std::string typed;        // before the program ends
    std::string typed_later;  // while the end of the run reads the rest of the paste
    std::string left;         // for whatever runs next
    // typed_later is the next piece of the same write, there as soon as the
    // program has read the one before; false: once it waits for more.
    bool next_piece = false;
  };
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  // A key typed after the paste comes after a gap: bytes in the burst of its
  // end marker are the paste's (the end marker pasted as text is one).
  for (const Case& c : {Case{"the end marker already there", start + "x\rtouch FILE\r" + end, "", ""},
                        Case{"the end marker still on its way", start + "x\rtouch", " FILE\r" + end, ""},
                        Case{"an end marker inside the text", start + "x\r" + end + "touch FILE\r" + end, "", ""},
                        Case{"an end marker inside the text, a large paste's next piece on its way",
                             start + "x\r" + end + "touch", " FILE\r" + end, "", true},
                        Case{"the end marker never comes", start + "x\rtouch FILE\r", "", ""},
                        Case{"no paste under way", "xyz", "", "yz"}}) {
    SCOPED_TRACE(c.name);
    PlatformPty pty;
    TerminalPlatform platform(pty.config());
    ASSERT_TRUE(platform.start());
    pty.type(c.typed);
    KeyEntry x = character('x');
    x.pasted = c.typed.starts_with(start);
    EXPECT_EQ(platform.keyboard_read(false), x);
    pid_t ender = gettid();
    std::thread typist([&] {
      if (c.typed_later.empty()) return;
      if (c.next_piece ? await_all_read(pty) : await_poll(ender)) pty.terminal.type(c.typed_later);
    });
    auto begin = std::chrono::steady_clock::now();
    platform.stop();
    auto took = std::chrono::steady_clock::now() - begin;
    typist.join();
    EXPECT_LT(took, 1500ms) << "a paste that goes quiet is given up at its time limit";
    std::string left(64, '\0');
    left.resize(std::max<ssize_t>(0, read(pty.tty, left.data(), pty.bytes_waiting() > 0 ? left.size() : 0)));
    EXPECT_EQ(left, c.left);
  }
}

// --- waiting ---------------------------------------------------------------

TEST(TerminalWait, EndsAtTheDeadlineWhenNothingNewArrives) {
  struct Case {
    const char* name;
    std::string typed_before;
    bool break_before;
  };
  for (const Case& c : {Case{"nothing waiting", "", false}, Case{"a key waiting", "a", false},
                        Case{"a break waiting", "", true}}) {
    SCOPED_TRACE(c.name);
    PlatformPty pty;
    TerminalPlatform platform(pty.config());
    ASSERT_TRUE(platform.start());
    if (!c.typed_before.empty()) pty.type(c.typed_before);
    if (c.break_before) raise(SIGINT);
    const int64_t deadline = platform.clock_monotonic_ns() + 150 * kMs;
    EXPECT_FALSE(platform.keyboard_wait(deadline));
    EXPECT_GE(platform.clock_monotonic_ns(), deadline);
    EXPECT_EQ(pty.bytes_waiting(), static_cast<int>(c.typed_before.size())) << "the wait consumes nothing";
    if (!c.typed_before.empty()) {
      EXPECT_EQ(platform.keyboard_read(false), character('a'));
    }
    if (c.break_before) {
      EXPECT_EQ(platform.keyboard_read(false), kBreak);
    }
    EXPECT_EQ(platform.keyboard_read(false), std::nullopt);
  }
}

TEST(TerminalWait, EndsAtInputThatArrivesDuringIt) {
  for (std::string before : {"", "a"}) {
    SCOPED_TRACE("typed before the wait: \"" + before + "\"");
    PlatformPty pty;
    TerminalPlatform platform(pty.config());
    ASSERT_TRUE(platform.start());
    if (!before.empty()) pty.type(before);
    pid_t waiter = gettid();
    std::thread typist([&] {
      if (await_poll(waiter)) pty.terminal.type("k");
    });
    bool woke = platform.keyboard_wait(platform.clock_monotonic_ns() + 10'000 * kMs);
    typist.join();
    EXPECT_TRUE(woke);
    if (!before.empty()) {
      EXPECT_EQ(platform.keyboard_read(false), character('a'));
    }
    EXPECT_EQ(platform.keyboard_read(false), character('k'));
  }
}

TEST(TerminalWait, SigintDuringTheWaitEndsItWithABreakToRead) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  pid_t waiter = gettid();
  std::thread sender([&] {
    if (await_poll(waiter)) kill(getpid(), SIGINT);
  });
  bool woke = platform.keyboard_wait(std::nullopt);
  sender.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(platform.keyboard_read(false), kBreak);
}

TEST(TerminalWait, AResizeRepaintsWithoutEndingTheWait) {
  PlatformPty pty;
  TerminalPlatform platform(pty.config());
  ASSERT_TRUE(platform.start());
  platform.display_present(Page().write(12, 36, "RESIZE ME", kTextAttr).frame());
  ASSERT_TRUE(pty.wait_output("RESIZE ME"));
  pid_t waiter = gettid();
  bool repainted = false, waiting_again = false;
  std::thread resizer([&] {
    if (!await_poll(waiter)) return;
    size_t from = pty.terminal.output().size();
    winsize larger{30, 100, 0, 0};
    ioctl(pty.terminal.master_fd(), TIOCSWINSZ, &larger);
    kill(getpid(), SIGWINCH);
    repainted = pty.wait_output("RESIZE ME", from);
    waiting_again = repainted && await_poll(waiter);
    pty.terminal.type("k");
  });
  bool woke = platform.keyboard_wait(platform.clock_monotonic_ns() + 10'000 * kMs);
  resizer.join();
  EXPECT_TRUE(repainted);
  EXPECT_TRUE(waiting_again) << "the resize must not end the wait";
  EXPECT_TRUE(woke);
  EXPECT_EQ(platform.keyboard_read(false), character('k'));
}

// --- signals ---------------------------------------------------------------

// Every signal whose default action ends the process, as a user's shell,
// a timer, a resource limit or a stray kill can send it (SIGKILL aside,
// which nothing can catch, and SIGPIPE, which the platform ignores).
std::vector<int> ending_signals() {
  std::vector<int> numbers = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                              SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT, SIGSYS, SIGTRAP, SIGABRT, SIGILL};
#if !defined(MEMOBAN_SANITIZE)
  // Under the sanitizers these are theirs to report.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE}) numbers.push_back(fault);
#endif
  for (int number : {SIGRTMIN, SIGRTMIN + 1, SIGRTMIN + 7, SIGRTMAX - 1, SIGRTMAX}) numbers.push_back(number);
  return numbers;
}

TEST(TerminalSignals, EndingSignalsRestoreTheTerminalAndEndTheProgramBySignal) {
  for (int number : ending_signals()) {
    SCOPED_TRACE(std::to_string(number) + " " + strsignal(number));
    PlatformPty pty;
    const termios before = pty.modes();
    Child child = fork_on_terminal(pty, [] { return run_until_signalled(); });
    ASSERT_TRUE(pty.wait_output(kWaitingText));
    EXPECT_TRUE(is_raw(pty.modes()));
    kill(child.pid, number);
    ASSERT_TRUE(child.wait_end(pty));
    ASSERT_TRUE(WIFSIGNALED(*child.status));
    EXPECT_EQ(WTERMSIG(*child.status), number);
    EXPECT_TRUE(pty.output_ends_with_leave()) << "ends in leaving the alternate screen";
    EXPECT_FALSE(pty.terminal.alternate_screen());
    expect_same_modes(pty.modes(), before);
  }
}

// A thread of the program's, cancelled, with a setuid (which the C library
// passes on to every thread by its own signal) while it lives; true when
// both work.
bool thread_round_works() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, [](void*) -> void* {
        for (;;) pause();
      }, nullptr) != 0) {
    return false;
  }
  const bool setuid_done = setuid(getuid()) == 0;
  void* result = nullptr;
  const bool cancelled = pthread_cancel(thread) == 0 && pthread_join(thread, &result) == 0 && result == PTHREAD_CANCELED;
  return setuid_done && cancelled;
}

// The handlers for the two signals the C library keeps for its threads
// never stand in its way: with threads from before the start (the
// library's handlers already there, which must not be replaced), from while
// the terminal is held (the library takes its signals back at its first
// thread and cancel), and after the hand-back (which must not put the
// default back over the library's handlers). Either fault ends the process.
TEST(TerminalSignals, TheCLibrarysOwnSignalsStillServeItsThreads) {
  for (bool threads_before : {false, true}) {
    SCOPED_TRACE(threads_before ? "threads before the start" : "the first thread after it");
    PlatformPty pty;
    Child child = fork_on_terminal(pty, [&] {
      if (threads_before && !thread_round_works()) return 10;
      TerminalPlatform platform(pty.config());
      if (!platform.start()) return 11;
      if (!thread_round_works()) return 12;
      platform.stop();
      return thread_round_works() ? 0 : 13;
    });
    ASSERT_TRUE(child.wait_end(pty));
    EXPECT_TRUE(WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 0) << *child.status;
  }
}

// Recurses until the stack runs out.
int overflow_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return overflow_stack(depth + 1) + frame[0];
}

TEST(TerminalSignals, AStackOverflowStillRestoresTheTerminal) {
  PlatformPty pty;
  const termios before = pty.modes();
  Child child = fork_on_terminal(pty, [] {
    TerminalPlatform platform;
    if (platform.headless() || !platform.start()) return 10;
    platform.display_present(Page().write(12, 30, kWaitingText, kTextAttr).frame());
    return overflow_stack(0);
  });
  ASSERT_TRUE(child.wait_end(pty));
#if defined(MEMOBAN_SANITIZE)
  // The sanitizer reports the overflow and ends the run through its death callback.
  EXPECT_FALSE(WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 0);
#else
  ASSERT_TRUE(WIFSIGNALED(*child.status));
  EXPECT_EQ(WTERMSIG(*child.status), SIGSEGV);
#endif
  EXPECT_NE(pty.terminal.output().find(kWaitingText), std::string::npos);
  EXPECT_TRUE(pty.output_ends_with_leave());
  expect_same_modes(pty.modes(), before);
}

// The stopped run of the job-control test: in a process group of its own in
// the foreground of the terminal, so the kernel does not drop the stop (as it
// does for a group without a parent in another group of the session).
[[noreturn]] void run_stoppable_job(int go, const TerminalConfig& config) {
  child_dies_with_parent();
  setpgid(0, 0);
  char byte = 0;
  if (read(go, &byte, 1) != 1) _exit(11);
  _exit(run_until_signalled(config));
}

// The session leader of the job-control test: puts the job in the
// foreground and reports the job's pid and then each wait status to `report`.
[[noreturn]] void run_job_control_session(const PlatformPty& pty, int report, const TerminalConfig& config) {
  child_dies_with_parent();
  setsid();
  int tty = open(ptsname(pty.terminal.master_fd()), O_RDWR);
  ioctl(tty, TIOCSCTTY, 0);
  int go[2];
  if (pipe(go) != 0) _exit(12);
  pid_t job = fork();
  if (job == 0) run_stoppable_job(go[0], config);
  setpgid(job, job);
  tcsetpgrp(tty, job);
  if (write(report, &job, sizeof job) != sizeof job || write(go[1], "g", 1) != 1) _exit(13);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED | WCONTINUED) != job) _exit(14);
    if (write(report, &status, sizeof status) != sizeof status) _exit(15);
    if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
  }
}

TEST(TerminalSignals, StopRestoresTheTerminalAndContinueRepaintsInRawMode) {
  for (bool alternate_screen : {true, false}) {
    SCOPED_TRACE(alternate_screen ? "alternate screen" : "no alternate screen: the user's screen written back");
    PlatformPty pty;
    TempFile image(user_console_image(25, 80, false));
    const TerminalConfig config = alternate_screen ? TerminalConfig{} : config_without_alternate_screen(pty, image.path);
    const termios before = pty.modes();
    Pipe report;
    ASSERT_TRUE(report.valid());
    Child session;
    session.pid = fork();
    if (session.pid == 0) run_job_control_session(pty, report.write_end.get(), config);
    report.write_end.reset();
    std::optional<int> job = read_report(report.read_end.get());
    ASSERT_TRUE(job);
    ASSERT_TRUE(pty.wait_output(kWaitingText));

    kill(*job, SIGTSTP);
    std::optional<int> stopped = read_report(report.read_end.get());
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(WIFSTOPPED(*stopped)) << "the stop was dropped: the job's group is orphaned";
    EXPECT_EQ(WSTOPSIG(*stopped), SIGTSTP);
    if (alternate_screen) {
      EXPECT_TRUE(pty.output_ends_with_leave());
    } else {
      EXPECT_TRUE(await_user_screen(pty.terminal, 25)) << pty.terminal.screen_text();
      expect_user_screen_written_back(pty.terminal, 25, 80);
    }
    EXPECT_FALSE(pty.terminal.alternate_screen());
    expect_same_modes(pty.modes(), before);

    size_t from = pty.terminal.output().size();
    kill(*job, SIGCONT);
    std::optional<int> continued = read_report(report.read_end.get());
    ASSERT_TRUE(continued);
    EXPECT_TRUE(WIFCONTINUED(*continued));
    ASSERT_TRUE(pty.wait_output(kWaitingText, from)) << "repainted after the resume";
    EXPECT_EQ(pty.terminal.alternate_screen(), alternate_screen);
    EXPECT_TRUE(is_raw(pty.modes()));

    kill(*job, SIGTERM);
    std::optional<int> ended = read_report(report.read_end.get());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGTERM);
    EXPECT_TRUE(session.wait_end(pty));
    expect_same_modes(pty.modes(), before);
  }
}

// A session leader is an orphaned process group: the kernel drops the stop
// that the handler raises, and no SIGCONT comes to take the terminal back.
TEST(TerminalSignals, AStopTheKernelDropsLeavesTheProgramOnItsOwnScreen) {
  PlatformPty pty;
  const termios before = pty.modes();
  Child child = fork_on_terminal(pty, [] { return run_until_signalled(); });
  ASSERT_TRUE(pty.wait_output(kWaitingText));
  const size_t from = pty.terminal.output().size();

  kill(child.pid, SIGTSTP);
  ASSERT_TRUE(pty.wait_output(kWaitingText, from)) << "repainted after the dropped stop";
  int status = 0;
  EXPECT_EQ(waitpid(child.pid, &status, WNOHANG | WUNTRACED), 0) << "still running, not stopped";
  EXPECT_TRUE(pty.terminal.alternate_screen());
  EXPECT_TRUE(is_raw(pty.modes()));

  kill(child.pid, SIGTERM);
  ASSERT_TRUE(child.wait_end(pty));
  EXPECT_TRUE(WIFSIGNALED(*child.status) && WTERMSIG(*child.status) == SIGTERM);
  expect_same_modes(pty.modes(), before);
}

TEST(TerminalSignals, WithoutAnAlternateScreenAnEndingSignalWritesTheUsersScreenBack) {
  struct Case {
    const char* name;
    int signal;                 // SIGABRT: the program aborts by itself
    int rows = 25, columns = 80;
    bool colourful = false;     // a user's screen too long to paint for the handlers
    std::optional<winsize> resized;  // the terminal's size changes before the signal
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 25, 80, false, std::nullopt},
      {"SIGHUP after a resize to a smaller terminal", SIGHUP, 25, 80, false, winsize{20, 60, 0, 0}},
      {"the program's own abort", SIGABRT, 25, 80, false, std::nullopt},
      {"a write-back too long for the handlers: a clear screen", SIGTERM, 120, 250, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal::Options options;
    options.rows = c.rows;
    options.columns = c.columns;
    PlatformPty pty(options);
    TempFile image(user_console_image(c.rows, c.columns, c.colourful));
    const termios before = pty.modes();
    Child child = fork_on_terminal(pty, [&] {
      const TerminalConfig config = config_without_alternate_screen(pty, image.path);
      if (c.signal != SIGABRT) return run_until_signalled(config);
      TerminalPlatform platform(config);
      platform.display_probe();
      if (!platform.start()) return 10;
      platform.display_present(Page().write(12, 30, kWaitingText, kTextAttr).frame());
      abort();
    });
    ASSERT_TRUE(pty.wait_output(kWaitingText));
    int rows = c.rows, columns = c.columns;
    if (c.resized) {
      ioctl(pty.terminal.master_fd(), TIOCSWINSZ, &*c.resized);
      const size_t from = pty.terminal.output().size();
      kill(child.pid, SIGWINCH);
      ASSERT_TRUE(pty.wait_output(kWaitingText, from)) << "repainted at the new size";
      rows = c.resized->ws_row;
      columns = c.resized->ws_col;
    }
    if (c.signal != SIGABRT) kill(child.pid, c.signal);
    ASSERT_TRUE(child.wait_end(pty));
    ASSERT_TRUE(WIFSIGNALED(*child.status));
    EXPECT_EQ(WTERMSIG(*child.status), c.signal);
    if (c.colourful) {
      EXPECT_EQ(pty.terminal.screen_text(), std::string(static_cast<size_t>(c.rows), '\n'));
    } else {
      expect_user_screen_written_back(pty.terminal, rows, columns);
    }
    expect_same_modes(pty.modes(), before);
  }
}


// A whole page of x's in the colour of frame number `frame`: every one
// differs from the one before in every cell.
Page full_page(int frame) {
  Page page;
  for (int row = 1; row <= platform::kRows; ++row) {
    page.write(row, 1, std::string(platform::kColumns, 'x'), static_cast<uint8_t>(0x10 + frame % 2));
  }
  return page;
}

// Whole pages in colours that change with every frame, far more than a
// terminal's buffer holds.
void present_many_frames(TerminalPlatform& platform) {
  for (int frame = 0; frame < 2000; ++frame) platform.display_present(full_page(frame).frame());
}

// A child on the terminal that shows kWaitingText, waits for a byte on
// `go`, then runs `after_go` on its platform and ends with its result (10
// or 11 when the start or the wait failed).
Child fork_waiting_for_go(const PlatformPty& pty, int go, const std::function<int(TerminalPlatform&)>& after_go) {
  return fork_on_terminal(pty, [&] {
    TerminalPlatform platform(pty.config());
    if (!platform.start()) return 10;
    platform.display_present(Page().write(12, 30, kWaitingText, kTextAttr).frame());
    char byte = 0;
    if (read(go, &byte, 1) != 1) return 11;
    return after_go(platform);
  });
}

TEST(TerminalSignals, ATerminalThatTakesNoOutputHoldsNeitherTheHandBackNorAnEndingSignal) {
  struct Case {
    const char* name;
    int signal;         // 0: the program ends by stop()
    bool frames;        // after the go: frames until one waits; otherwise the hand-back
    bool flow_stopped;  // output stopped for good; otherwise nothing reads it until the end
  };
  for (Case c : {Case{"the end sequence", 0, false, true}, Case{"SIGTERM", SIGTERM, false, true},
                 Case{"SIGTERM while a frame waits: a flow stop", SIGTERM, true, true},
                 Case{"SIGTERM while a frame waits: a reader that stops reading, then reads again", SIGTERM, true,
                      false}}) {
    SCOPED_TRACE(c.name);
    PlatformPty pty;
    const termios before = pty.modes();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    Child child = fork_waiting_for_go(pty, go[0], [&](TerminalPlatform& platform) {
      if (c.frames) present_many_frames(platform);
      platform.display_close(Page().write(1, 1, "FINAL PAGE", kTextAttr).frame(), true);
      platform.stop();
      return 0;
    });
    ASSERT_TRUE(pty.wait_output(kWaitingText));
    // Output stopped, as flow control or a stalled connection would.
    if (c.flow_stopped) {
      ASSERT_EQ(tcflow(pty.tty, TCOOFF), 0);
    }
    if (c.frames) {
      ASSERT_EQ(write(go[1], "g", 1), 1);
      ASSERT_TRUE(await_poll(child.pid, {SYS_ppoll, SYS_poll, SYS_write})) << "a frame write waits for the terminal";
    }
    auto begin = std::chrono::steady_clock::now();
    if (c.signal != 0) {
      kill(child.pid, c.signal);
    } else {
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    bool ended = child.wait_end(pty);
    auto took = std::chrono::steady_clock::now() - begin;
    tcflow(pty.tty, TCOON);
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(ended) << "the hand-back hangs, or holds the signal, on the stopped terminal";
    // The hand-back waits at most its time limit, for the writes and the drain together.
    EXPECT_LT(took, 2s);
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(*child.status) && WTERMSIG(*child.status) == c.signal);
    } else {
      EXPECT_TRUE(WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 0);
    }
    expect_same_modes(pty.modes(), before);
    if (!c.flow_stopped) {
      // The frame cut where the write waited is cancelled before the leave sequence.
      EXPECT_TRUE(pty.terminal.wait_until(
          [&] { return pty.terminal.output().ends_with("\x18" + kTerminalLeaveSequence); }, 5s));
      EXPECT_THAT(testing_support::terminal_left_changed(pty.terminal), testing::IsEmpty());
    }
  }
}

// True once the child waits in a frame write (ppoll) while the bytes queued
// for the terminal's reader stay as they are.
bool await_stalled_write(const PlatformPty& pty, pid_t pid) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (!await_poll(pid, {SYS_ppoll})) return false;
    int before = 0, after = 0;
    ioctl(pty.terminal.master_fd(), FIONREAD, &before);
    std::this_thread::sleep_for(20ms);
    ioctl(pty.terminal.master_fd(), FIONREAD, &after);
    if (before == after && await_poll(pid, {SYS_ppoll})) return true;
  }
  return false;
}

// Waits up to `limit` for the child's end without reading the terminal (a
// reader that stopped reading stays stopped); false when it did not end.
bool end_without_reading(Child& child, std::chrono::milliseconds limit) {
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      child.status = status;
      return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// A key ends a run whose frame waits for a terminal that takes no output (a
// flow stop; a reader that stopped reading, the repaint of a resize waiting
// behind a full buffer) within 2 s, as the saver polls for it after each
// frame; the modes go back at once, and where the terminal's buffer can hold
// them, CAN and the leave sequence arrive once it is read again.
TEST(TerminalKeys, AKeyEndsARunWhoseFrameWaitsForATerminalThatTakesNoOutput) {
  for (bool flow_stopped : {true, false}) {
    SCOPED_TRACE(flow_stopped ? "a flow stop" : "a reader that stops reading, then reads again");
    PlatformPty pty;
    const termios before = pty.modes();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    Child child = fork_waiting_for_go(pty, go[0], [&](TerminalPlatform& platform) {
      for (int frame = 0; !platform.keyboard_read(false); ++frame) platform.display_present(full_page(frame).frame());
      platform.display_close(Page().frame(), false);
      platform.stop();
      return 0;
    });
    ASSERT_TRUE(pty.wait_output(kWaitingText));
    if (flow_stopped) {
      ASSERT_EQ(tcflow(pty.tty, TCOOFF), 0);
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // Only a frame write's wait is a ppoll in this loop (the key poll's look
    // is a poll); a pty's writer also waits for a moment while the kernel
    // moves its bytes on, so the wait counts once nothing moves any more.
    ASSERT_TRUE(await_stalled_write(pty, child.pid)) << "a frame write waits for the terminal";
    const auto begin = std::chrono::steady_clock::now();
    pty.terminal.type("k");  // the run may take it at once: no wait for it to arrive
    const bool ended = end_without_reading(child, 5s);
    const auto took = std::chrono::steady_clock::now() - begin;
    tcflow(pty.tty, TCOON);
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(ended) << "the key is not seen while the frame waits";
    EXPECT_LT(took, 2s);
    EXPECT_TRUE(WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 0);
    expect_same_modes(pty.modes(), before);
    if (!flow_stopped) {
      // After CAN where the frame was given up; a reader that reads again
      // at that very moment may have let the frame finish first.
      EXPECT_TRUE(pty.terminal.wait_until([&] { return pty.terminal.output().ends_with(kTerminalLeaveSequence); }, 5s))
          << testing::PrintToString(pty.terminal.output().substr(pty.terminal.output().size() - 120));
      EXPECT_THAT(testing_support::terminal_left_changed(pty.terminal), testing::IsEmpty());
    }
  }
}

TEST(TerminalWait, AHungUpTerminalEndsTheWaitAndIsGoneForGood) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TerminalConfig config;
  config.tty_fd = config.stdin_fd = config.stdout_fd = slave;
  config.utf8 = true;
  TerminalPlatform platform(config);
  ASSERT_TRUE(platform.start());
  EXPECT_FALSE(platform.keyboard_gone());
  pid_t waiter = gettid();
  std::thread hang_up([&] {
    if (await_poll(waiter)) close(master);
  });
  const int64_t begin = platform.clock_monotonic_ns();
  EXPECT_TRUE(platform.keyboard_wait(begin + 10'000 * kMs)) << "the hang-up ends the wait";
  hang_up.join();
  EXPECT_LT(platform.clock_monotonic_ns() - begin, 2'000 * kMs);
  // The poll after the pause, as the saver makes it, finds no key and the terminal gone.
  EXPECT_EQ(platform.keyboard_read(false), std::nullopt);
  EXPECT_TRUE(platform.keyboard_gone());
  EXPECT_EQ(platform.keyboard_read(true), std::nullopt);
  EXPECT_TRUE(platform.keyboard_wait(begin + 10'000 * kMs)) << "and every wait after it, at once";
  platform.stop();
  close(slave);
}

// --- without a terminal ----------------------------------------------------

TEST(TerminalHeadless, WithoutATerminalNothingIsDrawnAndThereIsNoKeyboard) {
  Pipe not_a_terminal(O_NONBLOCK);
  ASSERT_TRUE(not_a_terminal.valid());
  PlatformPty pty;
  TerminalConfig config = pty.config();
  config.tty_fd = not_a_terminal.write_end.get();
  {
    TerminalPlatform platform(config);
    EXPECT_TRUE(platform.headless());
    ASSERT_TRUE(platform.start());
    EXPECT_FALSE(platform.stdin_is_console()) << "a terminal, but not one in use";
    platform.display_present(Page().write(1, 1, "NOT SHOWN", kTextAttr).frame());
    EXPECT_EQ(platform.keyboard_read(true), std::nullopt);
    EXPECT_FALSE(platform.keyboard_ready());
    const int64_t deadline = platform.clock_monotonic_ns() + 100 * kMs;
    EXPECT_FALSE(platform.keyboard_wait(deadline));
    EXPECT_GE(platform.clock_monotonic_ns(), deadline);
    platform.display_close(Page().write(1, 1, "NOT SHOWN", kTextAttr).frame(), true);
  }
  char byte;
  EXPECT_EQ(read(not_a_terminal.read_end.get(), &byte, 1), -1) << "nothing was written";
}

TEST(TerminalHeadless, AProcessWithoutControllingTerminalRunsHeadless) {
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    child_dies_with_parent();
    setsid();  // a new session has no controlling terminal
    TerminalPlatform platform;
    bool ok = platform.headless() && platform.start() && !platform.keyboard_read(true);
    platform.stop();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  child.status = status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --- standard streams ------------------------------------------------------

TEST(TerminalStreams, ConsoleMeansTheSameTerminalDevice) {
  PlatformPty pty, other;
  Pipe a_pipe;
  ASSERT_TRUE(a_pipe.valid());
  UniqueFd same_device(open(ptsname(pty.terminal.master_fd()), O_RDWR | O_NOCTTY));
  struct Case {
    const char* name;
    int fd;
    bool console;
  };
  for (Case c : {Case{"the terminal in use", pty.tty, true}, Case{"the same device opened again", same_device.get(), true},
                 Case{"another terminal", other.tty, false}, Case{"a pipe", a_pipe.read_end.get(), false}}) {
    SCOPED_TRACE(c.name);
    TerminalConfig config = pty.config();
    config.stdin_fd = c.fd;
    config.stdout_fd = c.fd;
    TerminalPlatform platform(config);
    EXPECT_EQ(platform.stdin_is_console(), c.console);
    EXPECT_EQ(platform.stdout_is_console(), c.console);
  }
}

TEST(TerminalStreams, TheControllingTerminalIsTheConsoleWhenOpenedThroughDevTty) {
  PlatformPty pty;
  Child child = fork_on_terminal(pty, [&pty] {
    int a_pipe[2];
    if (pipe(a_pipe) != 0) return 10;
    TerminalConfig config;  // the terminal found through /dev/tty
    config.stdin_fd = open(ptsname(pty.terminal.master_fd()), O_RDWR | O_NOCTTY);
    config.stdout_fd = a_pipe[1];
    TerminalPlatform platform(config);
    if (platform.headless()) return 11;
    if (!platform.stdin_is_console()) return 12;
    return platform.stdout_is_console() ? 13 : 0;
  });
  ASSERT_TRUE(child.wait_end(pty));
  EXPECT_TRUE(WIFEXITED(*child.status));
  EXPECT_EQ(WEXITSTATUS(*child.status), 0);
}

TEST(TerminalStreams, ClosedStandardDescriptorsAreOpenedOnDevNullBeforeAnythingElse) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  for (const Case& c : {Case{"all three", {0, 1, 2}}, Case{"output and error", {1, 2}},
                        Case{"input only", {0}}, Case{"none", {}}}) {
    SCOPED_TRACE(c.name);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      child_dies_with_parent();
      for (int fd : c.closed) close(fd);
      platform::std_streams_open_missing();
      int next = open("/dev/zero", O_RDONLY);  // what the program opens next
      for (int fd : c.closed) {
        char path[64] = {};
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), path, sizeof path - 1) < 0 || std::string(path) != "/dev/null") _exit(10 + fd);
        if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) _exit(20 + fd);
      }
      _exit(next > 2 ? 0 : 30 + next);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    child.status = status;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(TerminalStreams, RedirectedInputIsReadByteByByteToItsEnd) {
  Pipe input;
  ASSERT_TRUE(input.valid());
  ASSERT_EQ(write(input.write_end.get(), "a\x1b", 2), 2);
  input.write_end.reset();
  PlatformPty pty;
  TerminalConfig config = pty.config();
  config.stdin_fd = input.read_end.get();
  TerminalPlatform platform(config);
  uint8_t byte = 0;
  EXPECT_EQ(platform.stdin_read_byte(byte), IoStatus::Ok);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(platform.stdin_read_byte(byte), IoStatus::Ok);
  EXPECT_EQ(byte, 0x1b);
  EXPECT_EQ(platform.stdin_read_byte(byte), IoStatus::EndOfInput);
}

TEST(TerminalStreams, WriteFailuresBecomeDeviceErrorsAndTheProgramLives) {
  UniqueFd full(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.valid());
  Pipe readerless;
  ASSERT_TRUE(readerless.valid());
  readerless.read_end.reset();
  int closed = dup(full.get());
  close(closed);
  struct sigaction sigpipe_before {};
  sigaction(SIGPIPE, nullptr, &sigpipe_before);
  struct Case {
    const char* name;
    int fd;
    IoStatus status;
  };
  for (Case c : {Case{"a full device", full.get(), IoStatus::DiskFull},
                 Case{"a pipe nobody reads", readerless.write_end.get(), IoStatus::DeviceIoError},
                 Case{"a closed descriptor", closed, IoStatus::DeviceUnavailable}}) {
    SCOPED_TRACE(c.name);
    TerminalConfig config;
    config.tty_fd = full.get();  // not a terminal: headless
    config.stdout_fd = c.fd;
    TerminalPlatform platform(config);
    EXPECT_EQ(platform.stdout_write(bytes_of("report\r\n")), c.status);
  }
  struct sigaction sigpipe_after {};
  sigaction(SIGPIPE, nullptr, &sigpipe_after);
  EXPECT_EQ(sigpipe_after.sa_handler, sigpipe_before.sa_handler) << "SIGPIPE handed back";
}

TEST(TerminalStreams, TextToAnotherTerminalNeverActsAsControlSequences) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "not UTF-8");
    PlatformPty console, other;
    TerminalConfig config = console.config();
    config.stdout_fd = other.tty;
    config.utf8 = utf8;
    TerminalPlatform platform(config);
    ASSERT_EQ(platform.stdout_write(bytes_of("A\x1b[2J\x9b" "31mB\x07!\r\n")), IoStatus::Ok);
    const std::string shown = utf8 ? "A←[2J¢31mB•!" : "A?[2J?31mB?!";
    ASSERT_TRUE(other.terminal.wait_until([&] { return other.terminal.row_text(0).starts_with(shown); }))
        << other.terminal.row_text(0);
    EXPECT_EQ(other.terminal.bells(), 0);
  }
}

// --- what the environment chooses -------------------------------------------

TEST(TerminalRenderOptions, TheLocaleAndColortermDecideWhatTheConfigLeavesOpen) {
  std::string locale_before = std::setlocale(LC_CTYPE, nullptr);
  struct Case {
    const char* locale;
    const char* colorterm;
    bool utf8;
    bool truecolor;
  };
  for (Case c : {Case{"C.UTF-8", "truecolor", true, true}, Case{"C.UTF-8", "24bit", true, true},
                 Case{"C", "256color", false, false}, Case{"POSIX", nullptr, false, false},
                 Case{"C.UTF-8", "", true, false}}) {
    SCOPED_TRACE(std::string(c.locale) + " / " + (c.colorterm ? c.colorterm : "(unset)"));
    ScopedEnv locale("LC_ALL", c.locale);
    ScopedEnv colorterm("COLORTERM", c.colorterm);
    ScopedEnv term("TERM", "xterm-256color");  // an entry without the RGB flag
    platform::RenderOptions options =
        platform::terminal_render_options(TerminalConfig{}, platform::terminal_capabilities(TerminalConfig{}));
    EXPECT_EQ(options.utf8, c.utf8);
    EXPECT_EQ(options.terminal.truecolor, c.truecolor);
    TerminalConfig fixed;
    fixed.utf8 = !c.utf8;
    fixed.truecolor = !c.truecolor;
    options = platform::terminal_render_options(fixed, platform::terminal_capabilities(fixed));
    EXPECT_EQ(options.utf8, !c.utf8) << "the config wins";
    EXPECT_EQ(options.terminal.truecolor, !c.truecolor);
  }
  std::setlocale(LC_CTYPE, locale_before.c_str());
}

}  // namespace
