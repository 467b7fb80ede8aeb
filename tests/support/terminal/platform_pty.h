// The terminal platform under test on a pseudo-terminal read back through
// libvterm: the terminal, its modes, children forked onto it as a shell
// starts them, waits on what a thread is blocked in, and the user's screen
// of a console image. Only pseudo-terminals are ever put into raw mode here.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_platform.h"
#include "tests/support/pty/pty_terminal.h"

namespace testing_support {

// The terminal the pseudo-terminals stand for, whatever TERM the tests run under.
const platform::TerminalCapabilities& xterm_capabilities();

// Text on the test pages is yellow on blue.
inline constexpr uint8_t kTextAttr = 0x1E;

// A pseudo-terminal read back through libvterm, with our own descriptor of
// its terminal end for the platform under test.
struct PlatformPty {
  PtyTerminal terminal;
  int tty = -1;  // our descriptor of the terminal end, opened without making it ours

  PlatformPty() : PlatformPty(PtyTerminal::Options{}) {}
  explicit PlatformPty(PtyTerminal::Options options);
  ~PlatformPty();
  PlatformPty(const PlatformPty&) = delete;
  PlatformPty& operator=(const PlatformPty&) = delete;

  // The platform drawing on this terminal and reading its keys.
  platform::TerminalConfig config() const;
  int bytes_waiting() const;
  // Types bytes and waits until the terminal end holds all of them.
  void type(std::string_view bytes);
  // Reads the platform's output until `text` shows up after `from`.
  bool wait_output(std::string_view text, size_t from = 0);
  // Reads the output until it ends in the sequence that undoes the modes.
  bool output_ends_with_leave();
  // True when the platform wrote nothing at all.
  bool nothing_written() const;
  termios modes() const { return terminal.modes(); }
};

// Raw input, and no output processing: a line feed the renderer sends is one byte.
bool is_raw(const termios& t);
void expect_same_modes(const termios& now, const termios& before);

// Waits until thread `tid` blocks in one of these system calls (none
// given: poll, the moment it is surely inside a wait). False when it never does.
bool await_poll(pid_t tid, std::initializer_list<long> calls = {});

// A child process that is killed and reaped if a test leaves it behind.
struct Child {
  pid_t pid = -1;
  std::optional<int> status;

  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();
  // Reads the terminal's output until the child ends, and then what it
  // wrote last, which may still wait unread when the end is seen.
  bool wait_end(PlatformPty& pty);
  // Waits for the end without reading the terminal.
  void reap();
};

// Forks a child in a session of its own with the pseudo-terminal as its
// controlling terminal, as a shell would start it; `body`'s result is its
// exit status. No core files: some tests end children by core-dumping signals.
Child fork_on_terminal(const PlatformPty& pty, const std::function<int()>& body);
// Called first in a forked child: the child is killed when the thread that
// forked it ends, so a test killed at its time-out leaves no child behind.
void child_dies_with_parent();

inline constexpr char kWaitingText[] = "WAITING FOR A SIGNAL";

// A run that waits until a signal ends it, on the controlling terminal or
// as `config` says; it asks what the display shows first, as the program does.
int run_until_signalled(const platform::TerminalConfig& config = {});

// Reads one int from a pipe, waiting up to 10 s.
std::optional<int> read_report(int fd);

// The text of row `row` (1-based) of the user's screen below.
std::string user_row_text(int row);
// The user's screen at start as a console image (rows x columns cells
// after the header): each row says which it is, the cursor stands on row
// 24. `colourful`: every cell in colours other than its neighbours'.
std::string user_console_image(int rows, int columns, bool colourful);

// The pseudo-terminal's platform on a terminal without an alternate screen,
// as the Linux console and GNU screen are, the user's screen at start read
// back from the console image at `image_path`.
platform::TerminalConfig config_without_alternate_screen(const PlatformPty& pty, const std::string& image_path);
// The emulator shows the user's screen of user_console_image where a
// terminal of `rows` x `columns` shows it, blanks elsewhere, and the user's cursor.
void expect_user_screen_written_back(const PtyTerminal& terminal, int rows, int columns);
// Waits until the emulator shows the user's screen of user_console_image
// written back, with no trace of the program's frame.
bool await_user_screen(PtyTerminal& terminal, int rows);

}  // namespace testing_support
