// The real platform: the screen model drawn on a Unix terminal, keys read
// from it in raw mode, the system clocks and the standard streams. With no
// terminal at all (cron, CI) it runs headless: the model still runs, nothing
// is drawn and there is no keyboard.
//
// It puts three parts together and forwards to them: the session (the
// terminal, its modes, the signals), the display and the keyboard, which
// both work over the session and never call each other. What one part's
// event means for another (a signal's news, the order of the hand-back) is
// said here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "platform/terminal/session/terminal_session.h"
#include "platform/terminal/terminal_config.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"

namespace platform {

class TerminalPlatform : public Platform, private KeyboardWake {
 public:
  // Finds the terminal (or none), what it can do and the render options;
  // changes nothing yet. With `lock` the run is locked: only that check ends it.
  explicit TerminalPlatform(TerminalConfig config = {}, std::unique_ptr<Authenticator> lock = nullptr);
  // Hands the terminal back if stop() did not run.
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // True when there is no terminal to draw on and read keys from (none was
  // found, or the one in use hung up).
  bool headless() const { return session_.headless(); }

  // Refuses a terminal that cannot place the cursor, and a locked run
  // without a terminal to lock: one line on standard error, nothing sent to
  // the terminal, false.
  bool start() override;
  bool start_refused() const override { return refused_; }
  void stop() override;

  DisplayInfo display_probe() override;
  void display_scrolled(int top, int bottom) override;
  void display_present(const DisplayFrame& frame) override;
  void display_beep() override;
  void display_title(std::span<const uint8_t> text) override;
  void display_close(const DisplayFrame& final_frame, bool changed) override;

  std::optional<KeyEntry> keyboard_read(bool wait) override;
  bool keyboard_ready() override;
  bool keyboard_wait(std::optional<int64_t> deadline_ns) override;
  void keyboard_discard() override;
  void keyboard_want_text(bool wanted) override;
  bool keyboard_gone() override;

  Authenticator* lock_authenticator() override { return lock_.get(); }

  int64_t clock_monotonic_ns() override;
  TimeOfDay clock_time_of_day() override;

  bool stdin_is_console() override;
  bool stdout_is_console() override;
  bool stdin_ready() override;
  IoStatus stdin_read_byte(uint8_t& byte) override;
  IoStatus stdout_write(std::span<const uint8_t> bytes) override;
  void stderr_write(std::string_view text) override;

 private:
  std::string start_refusal() const;
  bool signals_deliver() override;
  void display_catch_up() override;
  void queries_ask();

  TerminalConfig config_;
  // Found at construction; options_.utf8 is also the encoding of the text
  // made safe for a terminal on standard output.
  RenderOptions options_;
  bool stdout_is_tty_ = false;         // standard output is some terminal: its bytes are made safe to show
  bool refused_ = false;               // start() refused the terminal and said why
  bool stopped_ = false;               // stop() ran: it does nothing again
  std::unique_ptr<Authenticator> lock_;  // the check of a locked run; nullptr: not locked
  // Declared in this order: the session outlives the parts that work over it.
  TerminalSession session_;
  TerminalDisplay display_;
  TerminalKeyboard keyboard_;
};

}  // namespace platform
