// The signal side of the terminal binding: handlers that hand the terminal
// back on every road out (every signal that ends the process by default,
// faults included, and the job-control stop), the break key from SIGINT,
// resize and resume notices, and a self-pipe that wakes the main flow.
// Signal dispositions belong to the whole process, so one terminal at a time
// holds them.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// How long handing the terminal back may wait for a terminal that takes no
// output, for each of its writes and for the output to drain before the
// modes go back. Signals are held meanwhile, so it must be short.
inline constexpr int64_t kHandBackLimitNs = 1'000'000'000;

// What the handlers noticed since the last look.
struct SignalNews {
  bool break_pressed = false;  // SIGINT came: the break key
  bool resized = false;        // SIGWINCH came: the terminal has a new size
  bool resumed = false;        // SIGCONT came: raw again, what the terminal shows is unknown
};

// CAN ends any escape sequence or control string under way and is ignored
// outside one. A frame write cut where the terminal stopped taking output
// may end inside the OSC string of the cursor colour, which an ESC does not
// end on every terminal, so what comes next could be swallowed by it: the
// next write after a cut and every restore from a handler begin with it.
inline constexpr std::string_view kCancelSequence = "\x18";

// The longest leave sequence the handlers can keep.
inline constexpr size_t kMaxLeaveBytes = 512;

// The longest write-back the handlers can keep: a big terminal full of
// text in colours of its own takes some tens of KiB to paint.
inline constexpr size_t kMaxWriteBackBytes = 64 * 1024;

// Installs the handlers for the terminal `tty_fd`: on every signal whose
// default action ends the process (the real-time ones included) or a stop
// they write `leave` (the bytes that undo the program's modes, while
// the screen is entered) and put `saved_modes` back; on SIGCONT they put
// `raw_modes` back. With `stops_ignored` (a locked run) SIGTSTP, SIGTTIN and
// SIGTTOU are ignored instead: a locker that stops gives the shell that
// started it the terminal back. Returns false, with nothing left installed,
// when another terminal holds the signals, `leave` is longer than
// kMaxLeaveBytes or the system refuses.
bool signals_install(int tty_fd, const termios& saved_modes, const termios& raw_modes, std::string_view leave,
                     bool stops_ignored = false);
// Puts back the dispositions, the signal stack and the death callback found
// at install. Does nothing when nothing is installed.
void signals_uninstall();
// The read end of the self-pipe the handlers write to (-1 when not installed).
int signals_wake_fd();
// Drains the self-pipe and takes the news.
SignalNews signals_collect();
// Tells the handlers whether the terminal is in the program's screen modes,
// so a restoring handler knows whether the leave sequence is owed.
void signals_note_screen_entered(bool entered);
// Tells the handlers until when (monotonic ns) answers to the start-up
// queries may still come (0: none due), so a restoring handler reads them
// away rather than leave them for the shell.
void signals_note_answers_due(int64_t until_ns);
// Gives the handlers the bytes that put the user's screen back on a
// terminal without an alternate screen, sent after the leave sequence
// wherever that is owed ("": none). False, with none kept, when they are
// longer than kMaxWriteBackBytes.
bool signals_set_write_back(std::string_view bytes);
// Gives the handlers a new leave sequence, for what the run has come to owe
// the terminal since it started (the user's cursor shape, their title).
// False, with the old one kept, when it is longer than kMaxLeaveBytes.
bool signals_set_leave(std::string_view leave);

// Holds back the handlers of the signals that end, stop or resume the
// program while it lives, so none writes its restore sequence into the
// middle of an escape sequence or changes the modes under the main flow's
// feet. (A held SIGCONT still resumes the process; only its handler waits.)
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Writes all `size` bytes to the terminal `fd` however long it takes.
  // While the terminal takes no output (a flow stop, a multiplexer whose
  // client stopped reading) the ending signals are let through, so they
  // still end the program; the stop and the resume stay held. Returns 0 or
  // the errno of the write that failed.
  int write_all(int fd, const char* data, size_t size) const;

 private:
  sigset_t previous_{};
};

}  // namespace platform
