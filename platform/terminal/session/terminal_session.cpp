#include "platform/terminal/session/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/session/tty_io.h"

namespace platform {

namespace {

// Opens the controlling terminal; -1 when the process has none.
int tty_open_controlling() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace

TerminalSession::TerminalSession(int tty_fd) {
  tty_ = tty_fd >= 0 ? tty_fd : tty_open_controlling();
  owns_tty_ = tty_fd < 0 && tty_ >= 0;
  termios modes{};
  if (tty_ >= 0 && tcgetattr(tty_, &modes) != 0) {
    if (owns_tty_) close(tty_);
    tty_ = -1;
    owns_tty_ = false;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved_sigpipe_);
}

TerminalSession::~TerminalSession() {
  if (owns_tty_) close(tty_);
  sigaction(SIGPIPE, &saved_sigpipe_, nullptr);
}

bool TerminalSession::start(std::string_view leave, bool stops_ignored) {
  if (headless()) {
    started_ = true;
    return true;
  }
  if (tcgetattr(tty_, &saved_modes_) != 0) return false;
  termios raw = tty_raw_modes(saved_modes_);
  // The handlers first, so the terminal is never raw without a way back.
  if (!signals_install(tty_, saved_modes_, raw, leave, stops_ignored)) return false;
  if (tcsetattr(tty_, TCSANOW, &raw) != 0) {
    signals_uninstall();
    return false;
  }
  started_ = true;
  return true;
}

void TerminalSession::stop(int64_t deadline_ns) {
  if (!started_) return;
  started_ = false;
  // As TCSADRAIN, never TCSAFLUSH: keys typed ahead stay for whatever runs next.
  if (tty_ >= 0) tty_set_modes_drained(tty_, saved_modes_, deadline_ns);
  signals_uninstall();
}

SignalNews TerminalSession::signals_take() { return signals_collect(); }

int TerminalSession::wake_fd() const { return signals_wake_fd(); }

SendOutcome TerminalSession::send(std::string_view bytes, bool screen_entered_after,
                                  std::optional<int64_t> deadline_ns) {
  SignalHold hold;
  // Before the write: a fault while it runs is then handled as if it were done.
  signals_note_screen_entered(screen_entered_after);
  // CAN ends the sequence the cut frame may have left open.
  std::string after_cut;
  if (cut_) {
    if (deadline_ns) tcflush(tty_, TCOFLUSH);
    after_cut.reserve(bytes.size() + kCancelSequence.size());
    after_cut.append(kCancelSequence);
    after_cut.append(bytes.data(), bytes.size());
    bytes = after_cut;
  }
  const int error = deadline_ns ? fd_write_all_within(tty_, bytes.data(), bytes.size(), *deadline_ns)
                                : hold.write_all(tty_, bytes.data(), bytes.size());
  cut_ = error == ECANCELED;
  if (error == 0 || cut_) return cut_ ? SendOutcome::Cut : SendOutcome::Sent;
  lose();
  return SendOutcome::Lost;
}

bool TerminalSession::write_back_set(std::string_view bytes) { return signals_set_write_back(bytes); }

bool TerminalSession::leave_set(std::string_view leave) { return headless() || signals_set_leave(leave); }

}  // namespace platform
