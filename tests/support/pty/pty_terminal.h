// A pseudo-terminal with a libvterm screen on its far side: runs a program
// on the terminal end and reads back what a user would see, for end-to-end
// tests and whole-program benchmarks.
#pragma once

#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty/process_guard.h"
#include "tests/support/unique_fd.h"

namespace testing_support {

class PtyTerminal {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    // Standard input of the program: the terminal (-1) or this descriptor.
    int stdin_fd = -1;
    // When set, standard input is instead a pipe that holds these bytes and
    // is closed for writing (a redirected standard input that ends).
    std::optional<std::string> stdin_bytes;
    // Standard output of the program: the terminal (-1) or this descriptor.
    int stdout_fd = -1;
    // Standard input, output and error all closed, as `<&- >&- 2>&-` leaves them.
    bool streams_closed = false;
    // Signals the program starts with ignored, as nohup or `trap '' HUP` leave them.
    std::vector<int> ignored_signals;
    // The terminal answers like an xterm of this theme: its default colours
    // to OSC 10 and 11, its name to XTVERSION, and it keeps a title stack
    // (CSI 22/23 t); nullopt: libvterm alone, which does none of these.
    struct XtermTheme {
      uint32_t foreground = 0x000000;  // 0xRRGGBB
      uint32_t background = 0xFFFFFF;
    };
    std::optional<XtermTheme> xterm_theme;
    // The terminal's answers reach the program this much later, as over a
    // slow link (they are sent while the test reads the output).
    std::chrono::milliseconds reply_delay{0};
  };

  explicit PtyTerminal(Options options);
  PtyTerminal() : PtyTerminal(Options{}) {}
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Writes bytes onto the terminal's screen as if an earlier program had.
  void prefill(std::string_view bytes);
  // Starts the program with these arguments (argv[0] is the program path),
  // in a session of its own that ends with this object or with the test
  // process, however it ends (process_guard.h): the program and everything
  // it starts carry the test's guard entry in their environment.
  void start(const std::vector<std::string>& argv);
  // Types bytes on the keyboard; throws when the terminal takes no more.
  void type(std::string_view bytes);
  // Sends a signal to the program.
  void signal(int number);
  // Closes our end, as a terminal window that is closed does: the program's
  // terminal hangs up. Nothing is read or typed after it.
  void hang_up();
  // Reads the program's output into the screen until `done` holds or the
  // time runs out; returns whether it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads output until the program ends; its wait status, or nullopt on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads output until the program has read all that was typed and waits in
  // poll for more, long enough that a paste it read is over: what is typed
  // next reaches it later, as a person's next key does. False when it does not by the limit.
  bool await_input_taken(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads into the screen whatever output is waiting now, without waiting for
  // more: after a writer has ended, the last of what it wrote.
  void drain();
  // True while the program has not ended (reaps it when it has).
  bool running();
  // Blocks until the program ends, reading nothing more; its wait status.
  int reap();

  // Row `row` (0-based) as UTF-8, trailing blanks kept.
  std::string row_text(int row) const;
  // The whole screen, one row per line, trailing blanks cut.
  std::string screen_text() const;
  VTermScreenCell cell(int row, int column) const;
  int rows() const { return options_.rows; }
  int columns() const { return options_.columns; }
  // A cell's colours as 0xRRGGBB.
  uint32_t foreground_rgb(int row, int column) const;
  uint32_t background_rgb(int row, int column) const;
  VTermPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // The cursor's shape (VTERM_PROP_CURSORSHAPE_*) and blinking, as the
  // emulator has them now.
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blink() const { return cursor_blink_; }
  // The cursor colour that a program set (OSC 12), "" while it is the
  // terminal's own (never set, or reset by OSC 112).
  const std::string& cursor_colour() const { return cursor_colour_; }
  bool alternate_screen() const { return alternate_screen_; }
  // The mouse reporting asked for (VTERM_PROP_MOUSE_*); libvterm keeps
  // reporting after CSI ?1000l, so the mode is read from here.
  int mouse() const { return mouse_; }
  const std::string& title() const { return title_; }
  int bells() const { return bells_; }
  // Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }
  // Every byte the terminal answered to the program's queries (device
  // attributes, cursor position reports), in order; each is also typed.
  const std::string& replies() const { return replies_; }
  // True while answers held back by reply_delay are still to be sent.
  bool replies_held() const { return !delayed_replies_.empty(); }
  // The terminal modes as the program left them (read from our end).
  termios modes() const;
  int master_fd() const { return master_; }
  // The emulator itself, for tests that read its state by its behaviour.
  VTerm* vterm() const { return vterm_; }
  pid_t pid() const { return pid_; }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user);
  static int on_bell(void* user);
  static void on_output(const char* bytes, size_t length, void* user);
  static int on_unknown_osc(const char* command, size_t length, void* user);
  static int on_unknown_csi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                            void* user);
  bool xterm_answer_osc(std::string_view osc);
  // Writes all of `bytes` to our end, again after an interrupted write; false
  // when the terminal takes no more.
  bool master_write(std::string_view bytes);
  // Sends the delayed answers that are due; the time until the next one.
  std::optional<std::chrono::milliseconds> replies_send_due();
  // Reads what is there within `wait`; false when nothing came.
  bool pump(std::chrono::milliseconds wait);

  Options options_;
  UniqueFd stdin_pipe_;  // the read end of the stdin_bytes pipe, until start()
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  GuardedCleanup session_;  // the program's session, killed if the test ends first
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermParserCallbacks fallbacks_{};  // the sequences libvterm leaves to us (OSC 12, 112)
  std::vector<std::string> title_stack_;  // an xterm theme's pushed titles, newest last
  // Answers held back by reply_delay, oldest first, with when each is due.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_replies_;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  std::string cursor_colour_;
  bool alternate_screen_ = false;
  int mouse_ = 0;  // VTERM_PROP_MOUSE_NONE
  std::string title_;
  int bells_ = 0;
  std::string output_;
  std::string replies_;
};

// The row (0-based) that shows `text` framed in a saver box, with either
// frame style ("│ text │" or "║ text ║"), or -1.
int framed_row(const PtyTerminal& terminal, const std::string& text);

// True while thread `tid` (of this process or a child) is blocked in one
// of these system calls.
bool thread_in(pid_t tid, std::initializer_list<long> calls);

// The exit code of a wait status: the code of a normal exit, 1000 + the
// signal number for a death by signal, -1 when the program did not end.
int exit_code(std::optional<int> status);

// The path of the memoban binary under test.
std::string memoban_binary();

// The full path of a program on PATH (to start it with execve), empty when
// it is not there.
std::string program_path(const std::string& name);

}  // namespace testing_support
