#include "platform/terminal/terminal_platform.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/terminal/session/signals.h"
#include "platform/terminal/session/tty_io.h"

namespace platform {

namespace {

// The longest the first frame waits for the answers to the start-up
// queries. Every terminal met answers them in under a millisecond (tmux,
// GNU screen and mosh-server answer themselves); over ssh they take a
// network round trip, and a terminal that answers nothing costs this once.
constexpr int64_t kFirstFrameWaitNs = 100'000'000;

// Bytes bound for a terminal that is not the console, made safe to show:
// line breaks and tabs stay, every other control byte (ESC above all) and
// every code above 126 becomes its code page 437 glyph, so no byte of the
// program's text can act as a control sequence there.
std::string stdout_safe_text(std::span<const uint8_t> bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t byte : bytes) {
    bool plain = (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\t';
    if (plain) {
      out.push_back(static_cast<char>(byte));
    } else if (utf8) {
      utf8_append(cp437_to_unicode(byte), out);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace

TerminalPlatform::TerminalPlatform(TerminalConfig config, std::unique_ptr<Authenticator> lock)
    : config_(config),
      options_(terminal_render_options(config_, terminal_capabilities(config_))),
      session_(config_.tty_fd),
      display_(session_, options_),
      keyboard_(session_, *this, options_.terminal.keys) {
  stdout_is_tty_ = isatty(config_.stdout_fd) == 1;
  lock_ = std::move(lock);
}

TerminalPlatform::~TerminalPlatform() { stop(); }

// Raw mode and signal handling; nothing is written to the terminal yet.
bool TerminalPlatform::start() {
  if (session_.started()) return true;
  if (stopped_) return false;
  // Before anything touches the terminal, so a refused one is left as it was.
  if (const std::string refusal = start_refusal(); !refusal.empty()) {
    stderr_write(refusal);
    refused_ = true;
    return false;
  }
  return session_.start(display_.leave_sequence(), lock_ != nullptr);
}

// Why the run cannot start on this terminal; "" when it can.
std::string TerminalPlatform::start_refusal() const {
  // A lock nobody can see or answer would hold nothing, and one that any
  // key ended would not be a lock: there is no lock without a terminal.
  if (session_.headless()) return lock_ ? "memoban: --lock: there is no terminal to lock\n" : "";
  return capabilities_refusal(options_.terminal);
}

// Hands the terminal back, once: the display first, then the modes and the signals.
void TerminalPlatform::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Before the signals are held: the drain may wait a little for the rest of
  // a paste, and an ending signal meanwhile must still restore and end.
  if (session_.started()) {
    keyboard_.paste_drain();
    // The help screen shows no frame before its final page, which is the
    // one that needs the user's background most.
    if (display_.final_page_due()) queries_ask();
    keyboard_.queries_finish();
    display_.queries_take(keyboard_.queries_findings());
  }
  // Held to the end: a stop and resume in between would set raw mode again
  // after the modes went back, and an ending signal would cut the hand-back.
  // Every wait from here on is bounded, so a terminal that stopped draining
  // cannot keep the signals held for long.
  SignalHold hold;
  // One time limit for the writes and the drain, as in the handlers: a key
  // that ended a saver whose terminal takes no output ends it within it.
  const int64_t deadline_ns = monotonic_now_ns() + kHandBackLimitNs;
  display_.hand_back(deadline_ns);
  session_.stop(deadline_ns);
}

// The handlers' news goes to both parts; the display's repaint waits for
// display_catch_up, so a wait that a break ends returns first.
bool TerminalPlatform::signals_deliver() {
  const SignalNews news = session_.signals_take();
  display_.note_signals(news);
  keyboard_.note_signals(news);
  return news.break_pressed;
}

void TerminalPlatform::display_catch_up() { display_.catch_up(); }

DisplayInfo TerminalPlatform::display_probe() { return display_.probe(config_.screen_sources); }

void TerminalPlatform::display_scrolled(int top, int bottom) { display_.note_scroll(top, bottom); }

void TerminalPlatform::display_present(const DisplayFrame& frame) {
  signals_deliver();  // a resize or resume that came since is folded into this frame
  queries_ask();
  display_.queries_take(keyboard_.queries_findings());
  display_.present(frame);
}

// The start-up queries go out with the program's modes before the first
// frame, which waits a little for their answers; what comes later is read
// as it comes and still taken for the hand-back.
void TerminalPlatform::queries_ask() {
  if (!config_.queries) return;
  const std::optional<QueryContext> context = display_.queries_context();
  if (!context) return;
  display_.queries_send(*context);
  keyboard_.queries_begin(*context);
  keyboard_.queries_wait(monotonic_now_ns() + kFirstFrameWaitNs);
}

void TerminalPlatform::display_beep() { display_.beep(); }

void TerminalPlatform::display_title(std::span<const uint8_t> text) { display_.title(text); }

void TerminalPlatform::display_close(const DisplayFrame& final_frame, bool changed) {
  display_.close(final_frame, changed);
}

std::optional<KeyEntry> TerminalPlatform::keyboard_read(bool wait) { return keyboard_.read(wait); }

bool TerminalPlatform::keyboard_ready() { return keyboard_.ready(); }

bool TerminalPlatform::keyboard_wait(std::optional<int64_t> deadline_ns) { return keyboard_.wait(deadline_ns); }

void TerminalPlatform::keyboard_discard() { keyboard_.discard(); }

void TerminalPlatform::keyboard_want_text(bool wanted) { keyboard_.want_text(wanted); }

bool TerminalPlatform::keyboard_gone() { return session_.lost(); }

// CLOCK_MONOTONIC in nanoseconds.
int64_t TerminalPlatform::clock_monotonic_ns() { return monotonic_now_ns(); }

// The local time of day, hundredths truncated.
TimeOfDay TerminalPlatform::clock_time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  TimeOfDay t;
  t.hours = local.tm_hour;
  t.minutes = local.tm_min;
  t.seconds = std::min(local.tm_sec, 59);  // a leap second counts as the one before it
  t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return t;
}

// Standard input is the terminal in use (not a file, pipe or other terminal).
bool TerminalPlatform::stdin_is_console() { return fd_is_same_terminal(config_.stdin_fd, session_.tty()); }

// Standard output is the terminal in use.
bool TerminalPlatform::stdout_is_console() { return fd_is_same_terminal(config_.stdout_fd, session_.tty()); }

// A poll that does not wait: readable, at its end or failed all count.
bool TerminalPlatform::stdin_ready() {
  pollfd input{config_.stdin_fd, POLLIN, 0};
  int count = 0;
  while ((count = poll(&input, 1, 0)) < 0 && errno == EINTR) {
  }
  return count != 0;
}

// One byte of standard input, unbuffered so nothing past it is taken.
IoStatus TerminalPlatform::stdin_read_byte(uint8_t& byte) {
  for (;;) {
    ssize_t got = read(config_.stdin_fd, &byte, 1);
    if (got == 1) return IoStatus::Ok;
    if (got == 0) return IoStatus::EndOfInput;
    if (errno != EINTR) return io_status_from_errno(errno);
  }
}

// All the bytes to standard output; made safe first when it is some terminal.
IoStatus TerminalPlatform::stdout_write(std::span<const uint8_t> bytes) {
  if (stdout_is_tty_) {
    std::string safe = stdout_safe_text(bytes, options_.utf8);
    return io_status_from_errno(fd_write_all(config_.stdout_fd, safe.data(), safe.size()));
  }
  return io_status_from_errno(
      fd_write_all(config_.stdout_fd, reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Standard error, best effort.
void TerminalPlatform::stderr_write(std::string_view text) {
  fd_write_all(STDERR_FILENO, text.data(), text.size());
}

}  // namespace platform
