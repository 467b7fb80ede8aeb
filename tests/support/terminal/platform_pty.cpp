/*
 * Drives the terminal platform on a pseudo-terminal and checks what it leaves there. A test passes
 * config() to a platform in its own process, or forks a child whose body may be
 * run_until_signalled, waits for the frame in the output, and ends the child with a signal. Child
 * then keeps the wait status, while the mode and screen checks look at the terminal. The console
 * image and the checks of the restored screen share user_row_text and the cursor on row 24, so
 * they must change together.
 */
#include "tests/support/terminal/platform_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/page.h"

namespace testing_support {

using namespace std::chrono_literals;

const platform::TerminalCapabilities& xterm_capabilities() {
  static const platform::TerminalCapabilities xterm = platform::capabilities_read("xterm-256color", nullptr);
  return xterm;
}

// The terminal member is declared before tty, so its master descriptor exists when ptsname needs
// it. O_NOCTTY keeps this open from giving the test process a controlling terminal.
PlatformPty::PlatformPty(PtyTerminal::Options options)
    : terminal(std::move(options)), tty(open(ptsname(terminal.master_fd()), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

PlatformPty::~PlatformPty() { close(tty); }

platform::TerminalConfig PlatformPty::config() const {
  platform::TerminalConfig c;
  c.tty_fd = c.stdin_fd = c.stdout_fd = tty;
  c.utf8 = true;
  c.truecolor = false;
  c.capabilities = xterm_capabilities();
  // The tests read every byte the platform writes, and nothing answers
  // while a test calls the platform: the queries have tests of their own.
  c.queries = false;
  return c;
}

int PlatformPty::bytes_waiting() const {
  int count = 0;
  ioctl(tty, FIONREAD, &count);
  return count;
}

void PlatformPty::type(std::string_view bytes) {
  // Counted before typing, so unread bytes are included: with 3 waiting and 2 typed, the loop
  // waits for 5. Nothing else may read the terminal meanwhile, or the count falls short until the
  // deadline.
  int want = bytes_waiting() + static_cast<int>(bytes.size());
  terminal.type(bytes);
  for (auto end = std::chrono::steady_clock::now() + 5s; bytes_waiting() < want;) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "typed bytes never arrived";
    std::this_thread::sleep_for(1ms);
  }
}

bool PlatformPty::wait_output(std::string_view text, size_t from) {
  return terminal.wait_until([&] { return terminal.output().find(text, from) != std::string::npos; });
}

bool PlatformPty::output_ends_with_leave() {
  const std::string leave = platform::terminal_modes(xterm_capabilities()).leave;
  return terminal.wait_until([&] { return terminal.output().ends_with(leave); }, 5s);
}

bool PlatformPty::nothing_written() const {
  // Output may already be collected by the emulator or still be unread on the master, so both
  // places are checked; the zero timeout makes poll return at once.
  pollfd p{terminal.master_fd(), POLLIN, 0};
  return terminal.output().empty() && poll(&p, 1, 0) == 0;
}

bool is_raw(const termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

void expect_same_modes(const termios& now, const termios& before) {
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

bool await_poll(pid_t tid, std::initializer_list<long> calls) {
  const std::initializer_list<long> polls = {SYS_ppoll, SYS_poll};
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (thread_in(tid, calls.size() > 0 ? calls : polls)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

Child::Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)), status(other.status) {}

Child::~Child() {
  // A set status means the child was already reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (pid > 0 && !status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool Child::wait_end(PlatformPty& pty) {
  int s = 0;
  // Polls with WNOHANG so that output is read meanwhile; a child blocked on a full terminal buffer
  // could not end. On a time-out status stays empty, and the destructor still kills the child.
  if (!pty.terminal.wait_until([&] { return waitpid(pid, &s, WNOHANG) == pid; })) return false;
  pty.terminal.drain();
  status = s;
  return true;
}

void Child::reap() {
  int s = 0;
  if (waitpid(pid, &s, 0) == pid) status = s;
}

void child_dies_with_parent() {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the call: then no signal would come.
  if (getppid() != parent) _exit(126);
}

Child fork_on_terminal(const PlatformPty& pty, const std::function<int()>& body) {
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    child_dies_with_parent();
    // Only a session leader without a controlling terminal can acquire one, so setsid must come
    // before the open and TIOCSCTTY.
    setsid();
    int tty = open(ptsname(pty.terminal.master_fd()), O_RDWR);
    ioctl(tty, TIOCSCTTY, 0);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(body());
  }
  return child;
}

int run_until_signalled(const platform::TerminalConfig& config) {
  platform::TerminalPlatform platform(config);
  platform.display_probe();
  if (platform.headless() || !platform.start()) return 10;
  platform.display_present(Page().write(12, 30, kWaitingText, kTextAttr).frame());
  for (;;) platform.keyboard_wait(std::nullopt);
}

std::optional<int> read_report(int fd) {
  pollfd p{fd, POLLIN, 0};
  int value = 0;
  // If the writer closes without reporting, poll wakes for the hang-up and read returns 0, which
  // gives nullopt rather than a partial value.
  if (poll(&p, 1, 10'000) <= 0 || read(fd, &value, sizeof value) != sizeof value) return std::nullopt;
  return value;
}

std::string user_row_text(int row) { return "user row " + std::to_string(row); }

std::string user_console_image(int rows, int columns, bool colourful) {
  // The header holds rows, columns, and the cursor's column and row counted from 0, so 23 is row
  // 24. Two bytes per cell follow, character then attribute: 25 x 80 gives 4 + 4000 bytes.
  std::string image{static_cast<char>(rows), static_cast<char>(columns), 0, 23};
  for (int row = 1; row <= rows; ++row) {
    const std::string text = user_row_text(row);
    for (int column = 0; column < columns; ++column) {
      image += column < static_cast<int>(text.size()) ? text[column] : ' ';
      image += static_cast<char>(colourful && column % 2 == 1 ? 0x4F : kTextAttr);
    }
  }
  return image;
}

platform::TerminalConfig config_without_alternate_screen(const PlatformPty& pty, const std::string& image_path) {
  platform::TerminalConfig config = pty.config();
  config.capabilities->alternate_screen = false;
  platform::ScreenSources sources;
  sources.vcsa_path = image_path;
  config.screen_sources = sources;
  return config;
}

void expect_user_screen_written_back(const PtyTerminal& terminal, int rows, int columns) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    const std::string text = terminal.row_text(row - 1);
    // Rows past the image must be blank, and text is cut at the image's width. The result must fit
    // the terminal's width, or the unsigned subtraction below wraps.
    const std::string want = row <= rows ? user_row_text(row).substr(0, columns) : "";
    EXPECT_EQ(text, want + std::string(static_cast<size_t>(terminal.columns()) - want.size(), ' ')) << row;
  }
  // An image shorter than 24 rows puts the cursor on its last row: 10 rows give index 9, 25 give
  // 23.
  EXPECT_EQ(terminal.cursor().row, std::min(24, rows) - 1);
  EXPECT_EQ(terminal.cursor().col, 0);
}

// Looks only at the first row, the cursor and the absence of the waiting text;
// expect_user_screen_written_back compares every row.
bool await_user_screen(PtyTerminal& terminal, int rows) {
  return terminal.wait_until([&] {
    return terminal.screen_text().find(kWaitingText) == std::string::npos &&
           terminal.row_text(0).starts_with(user_row_text(1)) && terminal.cursor().row == std::min(24, rows) - 1;
  }, 5s);
}

}  // namespace testing_support
