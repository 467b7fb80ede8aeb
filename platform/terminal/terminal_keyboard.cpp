#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/terminal/session/tty_io.h"

namespace platform {

namespace {

// One tick of the PC system timer, 65536 / 1193182 s, in nanoseconds.
constexpr int64_t kTimerTickNs = 54'925'439;

// The longest the end of the run reads the rest of a paste.
constexpr int64_t kPasteDrainLimitNs = 2'000'000'000;

// The most bytes QueryRoundTrip::bytes_due gives.
constexpr size_t kQueriesReadMax = AnswerDecoder::kShortestAnswerBytes + 1;

}  // namespace

TerminalKeyboard::TerminalKeyboard(TerminalSession& session, KeyboardWake& wake,
                                   std::span<const TerminalKeyString> keys)
    : session_(session), wake_(wake) {
  decoder_.add_key_strings(keys);
}

void TerminalKeyboard::note_signals(const SignalNews& news) {
  if (news.break_pressed) ready_.push_back(KeyEntry{KeyKind::Break, 0});
}

// Queues the key a decoder step gave, if any. Presses that add nothing to
// the keyboard buffer never reach the reader, nor do characters without a
// code unless a password is read.
void TerminalKeyboard::keys_take(KeyDecoder::Result result) {
  if (result.outcome != KeyDecoder::Outcome::Key) return;
  if (result.key.kind == KeyKind::NoCharacter) return;
  if (result.key.kind == KeyKind::Text && !text_wanted_) return;
  ready_.push_back(result.key);
}

// The earlier of the two decoders' deadlines: bytes held as a possible
// answer, or a key sequence still pending.
std::optional<int64_t> TerminalKeyboard::keys_deadline() const {
  const std::optional<int64_t> key = decoder_.deadline(), answer = answers_.deadline();
  if (key && answer) return std::min(*key, *answer);
  return key ? key : answer;
}

// True when bytes held as a possible answer, or the key decoder's pending
// sequence, have run out of time.
bool TerminalKeyboard::keys_due() const {
  std::optional<int64_t> due = keys_deadline();
  return due && monotonic_now_ns() >= *due;
}

// Resolves what ran out of time: held bytes go on as keys, then a pending
// key sequence ends.
void TerminalKeyboard::keys_expire() {
  const int64_t now = monotonic_now_ns();
  answers_expire_due(now);
  decoder_expire_due(now);
}

// Bytes held as a possible answer whose burst is over at now_ns go on as keys.
void TerminalKeyboard::answers_expire_due(int64_t now_ns) {
  if (const std::optional<int64_t> due = answers_.deadline(); due && now_ns >= *due) keys_pass(answers_.expire());
}

// A pending key sequence whose time is up at now_ns ends.
void TerminalKeyboard::decoder_expire_due(int64_t now_ns) {
  if (const std::optional<int64_t> due = decoder_.deadline(); due && now_ns >= *due) keys_take(decoder_.expire());
}

// Feeds one terminal byte to the key decoder, first resolving a pending
// sequence whose time is up, as the decoder requires.
void TerminalKeyboard::keys_feed_decoder(uint8_t byte, int64_t now_ns) {
  decoder_expire_due(now_ns);
  keys_take(decoder_.feed(byte, now_ns));
}

// An answer goes to the round trip (one nobody asked for is dropped, as the
// key decoder would drop it); the bytes that are no answer go on as keys.
void TerminalKeyboard::keys_pass(AnswerDecoder::Result result) {
  if (result.answer && queries_.take(*result.answer) && queries_.ended()) session_.answers_due(0);
  for (char byte : result.passed) keys_feed_decoder(static_cast<uint8_t>(byte), result.passed_ns);
}

// Feeds one terminal byte through the answer decoder while answers may
// come, straight to the key decoder otherwise.
void TerminalKeyboard::keys_feed(uint8_t byte) {
  const int64_t now = monotonic_now_ns();
  if (!answers_.deadline() && !queries_.expecting(now)) {
    keys_feed_decoder(byte, now);
    return;
  }
  answers_expire_due(now);
  keys_pass(answers_.feed(byte, now, queries_.first_row_cursor_due()));
}

// Decodes what the terminal holds now until one key is ready. Bytes after
// that key stay in the terminal, for later reads or for whatever runs after
// the program.
void TerminalKeyboard::keys_decode_available() {
  while (ready_.empty() && !session_.headless()) {
    if (keys_due()) {
      keys_expire();
      continue;
    }
    uint8_t byte = 0;
    if (!tty_readable_now() || !tty_read_byte(byte)) return;
    keys_feed(byte);
  }
}

// Reads one byte of the terminal; false when there is none or the terminal
// is gone (then it is marked lost).
bool TerminalKeyboard::tty_read_byte(uint8_t& byte) { return tty_read(&byte, 1) == 1; }

// Reads up to `size` bytes the terminal holds; 0 when there is none or the
// terminal is gone (then it is marked lost).
size_t TerminalKeyboard::tty_read(uint8_t* bytes, size_t size) {
  for (;;) {
    ssize_t got = ::read(session_.tty(), bytes, size);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    session_.lose();  // end of file or an error: the terminal hung up
    return 0;
  }
}

// True when a read of the terminal would not wait. Finding nothing is news
// for the decoder: only such a gap counts against a paste under way.
bool TerminalKeyboard::tty_readable_now() {
  pollfd terminal{session_.tty(), POLLIN, 0};
  if (poll(&terminal, 1, 0) <= 0) {
    decoder_.note_input_empty(monotonic_now_ns());
    return false;
  }
  if (terminal.revents & POLLIN) return true;
  session_.lose();  // hang-up or error with nothing left to read
  return false;
}

// Blocks until the terminal has a byte, a signal handler wrote the
// self-pipe, or the deadline passes.
void TerminalKeyboard::tty_wait_readable(std::optional<int64_t> deadline_ns) {
  pollfd fds[2] = {{session_.tty(), POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
  fds_wait(fds, 2, deadline_ns);
}

std::optional<KeyEntry> TerminalKeyboard::read(bool wait) {
  for (;;) {
    wake_.signals_deliver();
    wake_.display_catch_up();
    keys_decode_available();
    if (!ready_.empty()) {
      KeyEntry key = ready_.front();
      ready_.pop_front();
      return key;
    }
    // Without waiting, a sequence already begun is still finished: the key
    // was pressed, only which key it is waits on the decoder's short timeout.
    if (session_.headless() || (!wait && !keys_deadline())) return std::nullopt;
    tty_wait_readable(keys_deadline());
  }
}

bool TerminalKeyboard::ready() {
  wake_.signals_deliver();
  wake_.display_catch_up();
  keys_decode_available();
  return !ready_.empty();
}

// A terminal that hangs up ends the wait, as the end of its input.
bool TerminalKeyboard::wait(std::optional<int64_t> deadline_ns) {
  wake_.signals_deliver();  // a break from before the call stays queued and does not end the wait
  wake_.display_catch_up();
  if (session_.lost()) return true;
  if (session_.headless()) {
    sleep_until(deadline_ns);
    return false;
  }
  return wait_for_new_input(deadline_ns) || session_.lost();
}

// The wait of wait() on a live terminal; false at the deadline or
// when the terminal goes away. Input already waiting at the call must
// neither end the wait nor be consumed, but it keeps poll from blocking: in
// that case the wait wakes once per timer tick, the unit the pause is
// counted in, and watches the count of waiting bytes grow instead.
bool TerminalKeyboard::wait_for_new_input(std::optional<int64_t> deadline_ns) {
  int waiting = fd_bytes_waiting(session_.tty());
  if (waiting == 0) decoder_.note_input_empty(monotonic_now_ns());
  for (;;) {
    int64_t now = monotonic_now_ns();
    if (deadline_ns && now >= *deadline_ns) return false;
    std::optional<int64_t> until = deadline_ns;
    if (waiting > 0) until = std::min(deadline_ns.value_or(INT64_MAX), now + kTimerTickNs);
    pollfd fds[2] = {{waiting > 0 ? -1 : session_.tty(), POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
    fds_wait(fds, 2, until);
    if (fds[0].revents & POLLIN) return true;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      session_.lose();
      return false;
    }
    if (wake_.signals_deliver()) return true;  // SIGINT: the break key pressed during the wait
    wake_.display_catch_up();
    if (session_.headless()) return false;
    int now_waiting = waiting > 0 ? fd_bytes_waiting(session_.tty()) : 0;
    if (now_waiting > waiting) return true;
    waiting = now_waiting;
  }
}

void TerminalKeyboard::discard() {
  wake_.signals_deliver();
  ready_.clear();
  if (session_.headless()) return;
  // Read through the decoder rather than flushing the terminal's queue, so
  // the decoder never stays inside a sequence whose end was flushed (a
  // paste's end marker, say). Only what waits now: a key held down does not
  // keep the program here.
  for (int left = fd_bytes_waiting(session_.tty()); left > 0; --left) {
    uint8_t byte = 0;
    if (!tty_read_byte(byte)) break;
    keys_feed(byte);
  }
  if (keys_due()) keys_expire();
  ready_.clear();
}

// What is left of a paste the program took part of goes with the program: a
// paste belongs to it whole, and its rest would reach the shell as commands
// (with no start marker left for the shell's own paste guard). Reads until
// the input goes quiet after the paste's end marker (a false marker inside
// the text does not stop it), and no further: keys typed after it stay for
// whatever runs next. Gives up when the input stays empty for the
// paste's time limit, and after kPasteDrainLimitNs in all.
void TerminalKeyboard::paste_drain() {
  const int64_t give_up = monotonic_now_ns() + kPasteDrainLimitNs;
  for (;;) {
    const int64_t now = monotonic_now_ns();
    if (session_.headless() || !decoder_.pasting(now) || now >= give_up) break;
    wake_.signals_deliver();  // keeps the self-pipe from waking the wait at once
    if (!tty_readable_now()) {
      if (!decoder_.pasting(monotonic_now_ns())) break;  // quiet for long enough after the end marker
      tty_wait_readable(std::min(decoder_.paste_deadline().value_or(give_up) + 1, give_up));
      continue;
    }
    uint8_t byte = 0;
    if (!tty_read_byte(byte)) break;
    keys_feed(byte);
  }
  ready_.clear();
}

void TerminalKeyboard::queries_begin(const QueryContext& context) {
  queries_.begin(context, monotonic_now_ns());
  session_.answers_due(queries_.late_deadline());
}

// The most the round trip reads at once: no more than must still come
// before it ends. So, as with reads of one byte, what follows the last
// answer stays in the terminal for whatever reads it next, and the answers
// cost a few reads instead of a read and a poll a byte.
size_t TerminalKeyboard::queries_read_size() const {
  return std::clamp<size_t>(queries_.bytes_due(answers_.held()), 1, kQueriesReadMax);
}

void TerminalKeyboard::queries_wait(int64_t deadline_ns) {
  while (queries_.begun() && !queries_.ended() && !session_.headless()) {
    if (keys_due()) keys_expire();
    if (!tty_readable_now()) {
      if (monotonic_now_ns() >= deadline_ns) return;
      tty_wait_readable(std::min(deadline_ns, keys_deadline().value_or(deadline_ns)));
      continue;
    }
    // What the terminal holds now needs no poll before each read.
    for (size_t waiting = static_cast<size_t>(std::max(fd_bytes_waiting(session_.tty()), 1));
         waiting > 0 && !queries_.ended();) {
      uint8_t bytes[kQueriesReadMax];
      const size_t got = tty_read(bytes, std::min(waiting, queries_read_size()));
      if (got == 0) return;
      for (size_t i = 0; i < got; ++i) keys_feed(bytes[i]);
      waiting -= std::min(waiting, got);
    }
  }
}

// Over ssh the answers can come after a short run has ended; they would be
// typed at the shell's prompt.
void TerminalKeyboard::queries_finish() {
  if (!queries_.begun()) return;
  queries_wait(queries_.late_deadline());
  if (keys_due()) keys_expire();
}

}  // namespace platform
