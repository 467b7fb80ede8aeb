// The session part of the terminal platform: the terminal in use (given,
// or the controlling one opened here), its modes found at start and raw
// mode while the program runs, the signal handlers that hand it back, and
// whether it hung up. The display and the keyboard work over it; it knows
// neither of them.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/session/signals.h"

namespace platform {

// How a write to the terminal went.
enum class SendOutcome : uint8_t {
  Sent,  // all of it
  Cut,   // a frame given up for a key that waited while the terminal took no output
  Lost,  // the write failed: the terminal is lost
};

class TerminalSession {
 public:
  // Finds the terminal: `tty_fd` when it is one (-1: the controlling
  // terminal, opened here), else none. Ignores SIGPIPE for the session's
  // whole life, start-up failure report included: a write to a closed pipe
  // then fails with EPIPE and becomes a device error instead of silently
  // killing the program.
  explicit TerminalSession(int tty_fd);
  // Closes what it opened and puts SIGPIPE back; stop() must have run.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The terminal in use; -1: none.
  int tty() const { return tty_; }
  // True when there is no terminal to draw on and read keys from (none was
  // found, or the one in use hung up).
  bool headless() const { return tty_ < 0 || lost_; }
  // True once the terminal hung up; a terminal that never was is not lost.
  bool lost() const { return lost_; }
  // The terminal went away (hung up): from now on nothing is drawn or read.
  void lose() { lost_ = true; }

  // Raw mode and the signal handlers, which send `leave` (the bytes that
  // undo the program's modes) on every road out; nothing is written to the
  // terminal yet. `stops_ignored` (a locked run): a stop sent from outside
  // is ignored instead of handing the terminal back. Headless, there is
  // nothing to set. False, with nothing left changed, when the system refuses.
  bool start(std::string_view leave, bool stops_ignored = false);
  // True from a successful start() until stop().
  bool started() const { return started_; }
  // The modes found at start back once the output has drained (by the
  // monotonic `deadline_ns` at the latest), then the handlers removed. Does
  // nothing unless started.
  void stop(int64_t deadline_ns);

  // What the signal handlers noticed since the last look.
  SignalNews signals_take();
  // The descriptor a wait polls beside the terminal: a handler writes it.
  int wake_fd() const;
  // One write to the terminal with the ending and stopping signals held
  // back, so their handlers do not cut an escape sequence in half; tells
  // the handlers whether the screen is set up once it is written. With a
  // deadline (the hand-back), a terminal that takes no output is given up
  // at it; without one (a frame), the ending signals still come through
  // while it takes none, and a key that waits meanwhile cuts the frame
  // (fd_write_all_waiting). After a cut the next write begins with CAN, and
  // the hand-back first discards what of the cut frame the terminal has not
  // taken yet, so that its own bytes find room. A failed write loses the terminal.
  SendOutcome send(std::string_view bytes, bool screen_entered_after, std::optional<int64_t> deadline_ns);
  // Gives the handlers the bytes that put the user's screen back after the
  // leave sequence; false, with none kept, when they are too long for them.
  bool write_back_set(std::string_view bytes);
  // Gives the handlers a new leave sequence (see start()); false, with the
  // old one kept, when it is too long for them.
  bool leave_set(std::string_view leave);
  // Tells the handlers until when (monotonic ns) answers to the start-up
  // queries may still come; 0: none.
  void answers_due(int64_t until_ns) { signals_note_answers_due(until_ns); }

 private:
  int tty_ = -1;             // the terminal in use; -1: headless
  bool owns_tty_ = false;    // opened here: closed by the destructor
  bool lost_ = false;        // the terminal hung up: headless from then on (tty_ stays open)
  bool started_ = false;     // start() succeeded and stop() has not run
  bool cut_ = false;         // a frame was cut: the terminal may be inside one of its sequences
  termios saved_modes_{};    // the terminal's modes found by start()
  struct sigaction saved_sigpipe_ {};  // the SIGPIPE disposition found by the constructor
};

}  // namespace platform
