// The keyboard half of the terminal platform: terminal bytes read one at a
// time through the key decoder, the break key from SIGINT, and the waits.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/terminal/session/signals.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/terminal/session/tty_io.h"

namespace platform {

namespace {

// One tick of the PC system timer, 65536 / 1193182 s, in nanoseconds.
constexpr int64_t kTimerTickNs = 54'925'439;

// The longest the end of the run reads the rest of a paste.
constexpr int64_t kPasteDrainLimitNs = 2'000'000'000;

}  // namespace

// Takes what the signal handlers noticed: a break becomes a key entry, a
// resize or resume a repaint that is due. Returns true when a break came.
bool TerminalPlatform::signals_take() {
  SignalNews news = signals_collect();
  if (news.resized) resize_due_ = true;
  if (news.resumed && screen_entered_) reenter_due_ = true;
  if (news.break_pressed) ready_.push_back(KeyEntry{KeyKind::Break, 0});
  return news.break_pressed;
}

// Queues the key a decoder step gave, if any. Presses that add nothing to
// the keyboard buffer never reach the reader.
void TerminalPlatform::keys_take(KeyDecoder::Result result) {
  if (result.outcome != KeyDecoder::Outcome::Key) return;
  if (result.key.kind == KeyKind::NoCharacter) return;
  ready_.push_back(result.key);
}

// True when the decoder's pending sequence has run out of time.
bool TerminalPlatform::keys_due() const {
  std::optional<int64_t> due = decoder_.deadline();
  return due && monotonic_now_ns() >= *due;
}

// Feeds one terminal byte to the decoder, first resolving a pending
// sequence whose time is up, as the decoder requires.
void TerminalPlatform::keys_feed(uint8_t byte) {
  int64_t now = monotonic_now_ns();
  std::optional<int64_t> due = decoder_.deadline();
  if (due && now >= *due) keys_take(decoder_.expire());
  keys_take(decoder_.feed(byte, now));
}

// Decodes what the terminal holds now until one key is ready. Bytes after
// that key stay in the terminal, for later reads or for whatever runs after
// the program.
void TerminalPlatform::keys_decode_available() {
  while (ready_.empty() && !headless()) {
    if (keys_due()) {
      keys_take(decoder_.expire());
      continue;
    }
    uint8_t byte = 0;
    if (!tty_readable_now() || !tty_read_byte(byte)) return;
    keys_feed(byte);
  }
}

// Reads one byte of the terminal; false when there is none or the terminal
// is gone (then it is marked lost).
bool TerminalPlatform::tty_read_byte(uint8_t& byte) {
  for (;;) {
    ssize_t got = read(tty_, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    tty_lose();  // end of file or an error: the terminal hung up
    return false;
  }
}

// True when a read of the terminal would not wait. Finding nothing is news
// for the decoder: only such a gap counts against a paste under way.
bool TerminalPlatform::tty_readable_now() {
  pollfd terminal{tty_, POLLIN, 0};
  if (poll(&terminal, 1, 0) <= 0) {
    decoder_.note_input_empty(monotonic_now_ns());
    return false;
  }
  if (terminal.revents & POLLIN) return true;
  tty_lose();  // hang-up or error with nothing left to read
  return false;
}

// Blocks until the terminal has a byte, a signal handler wrote the
// self-pipe, or the deadline passes.
void TerminalPlatform::tty_wait_readable(std::optional<int64_t> deadline_ns) {
  pollfd fds[2] = {{tty_, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
  fds_wait(fds, 2, deadline_ns);
}

// The next key: a break, or the next one the terminal's bytes make.
std::optional<KeyEntry> TerminalPlatform::keyboard_read(bool wait) {
  for (;;) {
    signals_take();
    display_catch_up();
    keys_decode_available();
    if (!ready_.empty()) {
      KeyEntry key = ready_.front();
      ready_.pop_front();
      return key;
    }
    // Without waiting, a sequence already begun is still finished: the key
    // was pressed, only which key it is waits on the decoder's short timeout.
    if (headless() || (!wait && !decoder_.deadline())) return std::nullopt;
    tty_wait_readable(decoder_.deadline());
  }
}

// True when a whole key can be read now; a sequence still unfinished is not one.
bool TerminalPlatform::keyboard_pending() {
  signals_take();
  display_catch_up();
  keys_decode_available();
  return !ready_.empty();
}

// Waits for input that arrives after the call, or for the deadline; consumes
// nothing. A terminal that hangs up ends the wait, as the end of its input.
bool TerminalPlatform::keyboard_wait(std::optional<int64_t> deadline_ns) {
  signals_take();  // a break from before the call stays queued and does not end the wait
  display_catch_up();
  if (tty_lost_) return true;
  if (headless()) {
    sleep_until(deadline_ns);
    return false;
  }
  return wait_for_new_input(deadline_ns) || tty_lost_;
}

// True once the terminal hung up; a terminal that never was is not gone.
bool TerminalPlatform::keyboard_gone() { return tty_lost_; }

// The wait of keyboard_wait on a live terminal; false at the deadline or
// when the terminal goes away. Input already waiting at the call must
// neither end the wait nor be consumed, but it keeps poll from blocking: in
// that case the wait wakes once per timer tick, the unit the pause is
// counted in, and watches the count of waiting bytes grow instead.
bool TerminalPlatform::wait_for_new_input(std::optional<int64_t> deadline_ns) {
  int waiting = fd_bytes_waiting(tty_);
  if (waiting == 0) decoder_.note_input_empty(monotonic_now_ns());
  for (;;) {
    int64_t now = monotonic_now_ns();
    if (deadline_ns && now >= *deadline_ns) return false;
    std::optional<int64_t> until = deadline_ns;
    if (waiting > 0) until = std::min(deadline_ns.value_or(INT64_MAX), now + kTimerTickNs);
    pollfd fds[2] = {{waiting > 0 ? -1 : tty_, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
    fds_wait(fds, 2, until);
    if (fds[0].revents & POLLIN) return true;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      tty_lose();
      return false;
    }
    if (signals_take()) return true;  // SIGINT: the break key pressed during the wait
    display_catch_up();
    if (headless()) return false;
    int now_waiting = waiting > 0 ? fd_bytes_waiting(tty_) : 0;
    if (now_waiting > waiting) return true;
    waiting = now_waiting;
  }
}

// Drops the keys queued and the bytes waiting in the terminal now.
void TerminalPlatform::keyboard_discard() {
  signals_take();
  ready_.clear();
  if (headless()) return;
  // Read through the decoder rather than flushing the terminal's queue, so
  // the decoder never stays inside a sequence whose end was flushed (a
  // paste's end marker, say). Only what waits now: a key held down does not
  // keep the program here.
  for (int left = fd_bytes_waiting(tty_); left > 0; --left) {
    uint8_t byte = 0;
    if (!tty_read_byte(byte)) break;
    keys_feed(byte);
  }
  if (keys_due()) keys_take(decoder_.expire());
  ready_.clear();
}

// What is left of a paste the program took part of goes with the program: a
// paste belongs to it whole, and its rest would reach the shell as commands
// (with no start marker left for the shell's own paste guard). Reads up to
// the paste's end marker, and no further: keys typed after it stay for
// whatever runs next. Gives up when the input stays empty for the paste's
// time limit, and after kPasteDrainLimitNs in all.
void TerminalPlatform::keys_drain_paste() {
  const int64_t give_up = monotonic_now_ns() + kPasteDrainLimitNs;
  for (;;) {
    const int64_t now = monotonic_now_ns();
    if (headless() || !decoder_.pasting(now) || now >= give_up) break;
    signals_take();  // keeps the self-pipe from waking the wait at once
    if (!tty_readable_now()) {
      tty_wait_readable(std::min(decoder_.paste_deadline().value_or(give_up) + 1, give_up));
      continue;
    }
    uint8_t byte = 0;
    if (!tty_read_byte(byte)) break;
    keys_feed(byte);
  }
  ready_.clear();
}

}  // namespace platform
