#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal/input/command_line.h"
#include "platform/terminal/session/signals.h"
#include "platform/terminal/session/tty_io.h"

namespace platform {

namespace {

// Opens the controlling terminal; -1 when the process has none.
int tty_open_controlling() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

// Appends a code point as UTF-8 (code points below U+10000 only: every
// code page 437 glyph is one).
void utf8_append(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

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

TerminalCapabilities terminal_capabilities(const TerminalConfig& config) {
  TerminalCapabilities capabilities =
      config.capabilities ? *config.capabilities : capabilities_read(std::getenv("TERM"), std::getenv("COLORTERM"));
  if (config.truecolor) capabilities.truecolor = *config.truecolor;
  return capabilities;
}

RenderOptions terminal_render_options(const TerminalConfig& config, const TerminalCapabilities& capabilities) {
  RenderOptions options;
  options.utf8 = config.utf8 ? *config.utf8 : locale_is_utf8();
  options.terminal = capabilities;
  return options;
}

// Finds the terminal (or none), what it can do and the render options;
// changes nothing yet.
TerminalPlatform::TerminalPlatform(TerminalConfig config)
    : config_(config),
      capabilities_(terminal_capabilities(config_)),
      modes_(terminal_modes(capabilities_)),
      options_(terminal_render_options(config_, capabilities_)),
      renderer_(options_) {
  decoder_.add_key_strings(capabilities_.keys);
  tty_ = config_.tty_fd >= 0 ? config_.tty_fd : tty_open_controlling();
  owns_tty_ = config_.tty_fd < 0 && tty_ >= 0;
  termios modes{};
  if (tty_ >= 0 && tcgetattr(tty_, &modes) != 0) {
    if (owns_tty_) close(tty_);
    tty_ = -1;
    owns_tty_ = false;
  }
  stdout_is_tty_ = isatty(config_.stdout_fd) == 1;
  // SIGPIPE ignored for the platform's whole life, start-up failure report
  // included: a write to a closed pipe then fails with EPIPE and becomes a
  // device error instead of silently killing the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved_sigpipe_);
}

// Hands the terminal back if stop() did not run, and closes what it opened.
TerminalPlatform::~TerminalPlatform() {
  stop();
  if (owns_tty_) close(tty_);
  sigaction(SIGPIPE, &saved_sigpipe_, nullptr);
}

// Raw mode and signal handling; nothing is written to the terminal yet.
bool TerminalPlatform::start() {
  if (started_) return true;
  if (stopped_) return false;
  if (headless()) {
    started_ = true;
    return true;
  }
  // Before anything touches the terminal, so a refused one is left as it was.
  if (const std::string refusal = capabilities_refusal(capabilities_); !refusal.empty()) {
    stderr_write(refusal);
    refused_ = true;
    return false;
  }
  if (tcgetattr(tty_, &saved_modes_) != 0) return false;
  termios raw = tty_raw_modes(saved_modes_);
  // The handlers first, so the terminal is never raw without a way back.
  if (!signals_install(tty_, saved_modes_, raw, modes_.leave)) return false;
  if (tcsetattr(tty_, TCSANOW, &raw) != 0) {
    signals_uninstall();
    return false;
  }
  started_ = true;
  return true;
}

// Hands the terminal back, once: the display first, then the modes and the signals.
void TerminalPlatform::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Before the signals are held: the drain may wait a little for the rest of
  // a paste, and an ending signal meanwhile must still restore and end.
  if (started_) keys_drain_paste();
  // Held to the end: a stop and resume in between would set raw mode again
  // after the modes went back, and an ending signal would cut the hand-back.
  // Every wait from here on is bounded, so a terminal that stopped draining
  // cannot keep the signals held for long.
  SignalHold hold;
  display_hand_back();
  // The program sends the terminal no queries, so no replies can be on
  // their way that would have to be drained before the modes go back.
  if (!started_) return;
  started_ = false;
  // As TCSADRAIN, never TCSAFLUSH: keys typed ahead stay for whatever runs next.
  if (tty_ >= 0) tty_set_modes_drained(tty_, saved_modes_, monotonic_now_ns() + kHandBackLimitNs);
  signals_uninstall();
}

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
bool TerminalPlatform::stdin_is_console() { return fd_is_same_terminal(config_.stdin_fd, tty_); }

// Standard output is the terminal in use.
bool TerminalPlatform::stdout_is_console() { return fd_is_same_terminal(config_.stdout_fd, tty_); }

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

std::unique_ptr<Platform> MakeTerminalPlatform() {
  std_streams_open_missing();
  TerminalConfig config;
  config.screen_sources = screen_sources_from_environment();
  return std::make_unique<TerminalPlatform>(config);
}

}  // namespace platform
