// The real platform: the screen model drawn on a Unix terminal, keys read
// from it in raw mode, the system clocks and the standard streams. With no
// terminal at all (cron, CI) it runs headless: the model still runs, nothing
// is drawn and there is no keyboard.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal_factory.h"
#include "platform/terminal/input/key_decoder.h"
#include "platform/terminal/output/renderer.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/output/terminal_modes.h"
#include "platform/terminal/readback/screen_source.h"

namespace platform {

struct TerminalConfig {
  int tty_fd = -1;                 // the terminal to draw on and read keys from; -1: open /dev/tty
  int stdin_fd = 0;                // standard input
  int stdout_fd = 1;               // standard output
  std::optional<bool> utf8;        // glyphs as UTF-8; nullopt: from the locale's character set
  std::optional<bool> truecolor;   // 24-bit colour; nullopt: from the capabilities
  // What the terminal can do; nullopt: read from TERM's terminfo entry and COLORTERM.
  std::optional<TerminalCapabilities> capabilities;
  // Where the screen the terminal shows at start is read back from;
  // nullopt: nowhere (page 0 starts blank).
  std::optional<ScreenSources> screen_sources;
};

// The capabilities a configuration stands for, the environment deciding
// what it leaves open.
TerminalCapabilities terminal_capabilities(const TerminalConfig& config);

// The render options for a configuration and its terminal's capabilities.
// Sets the character-type locale from the environment when the choice of
// UTF-8 is left to it.
RenderOptions terminal_render_options(const TerminalConfig& config, const TerminalCapabilities& capabilities);

class TerminalPlatform : public Platform {
 public:
  explicit TerminalPlatform(TerminalConfig config = {});
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // True when there is no terminal to draw on and read keys from (none was
  // found, or the one in use hung up).
  bool headless() const { return tty_ < 0 || tty_lost_; }
  const RenderOptions& render_options() const { return options_; }
  const TerminalCapabilities& capabilities() const { return capabilities_; }

  // Refuses a terminal that cannot place the cursor: one line on standard
  // error, nothing sent to the terminal, false.
  bool start() override;
  bool start_refused() const override { return refused_; }
  void stop() override;

  DisplayInfo display_probe() override;
  void display_scrolled(int top, int bottom) override;
  void display_present(const DisplayFrame& frame) override;
  void display_beep() override;
  void display_close(const DisplayFrame& final_frame, bool changed) override;

  std::optional<KeyEntry> keyboard_read(bool wait) override;
  bool keyboard_pending() override;
  bool keyboard_wait(std::optional<int64_t> deadline_ns) override;
  void keyboard_discard() override;
  bool keyboard_gone() override;

  int64_t clock_monotonic_ns() override;
  TimeOfDay clock_time_of_day() override;

  bool stdin_is_console() override;
  bool stdout_is_console() override;
  IoStatus stdin_read_byte(uint8_t& byte) override;
  IoStatus stdout_write(std::span<const uint8_t> bytes) override;
  void stderr_write(std::string_view text) override;

 private:
  // A frame kept for repainting: its own copy of the cells.
  struct KeptFrame {
    std::vector<Cell> cells;  // empty: no frame kept
    DisplayFrame frame;       // frame.cells points into `cells`
    void keep(const DisplayFrame& from);
  };

  // --- display (terminal_display.cpp) ---
  void display_render(const DisplayFrame& frame);
  void display_catch_up();
  void display_hand_back();
  void display_write_back(Renderer& renderer, const DisplayFrame& page, std::string& out);
  void display_prepare_write_back();
  void display_without_alternate_screen();
  void tty_send(const std::string& bytes, bool screen_entered_after,
                std::optional<int64_t> deadline_ns = std::nullopt);
  void tty_lose();

  // --- keyboard (terminal_keyboard.cpp) ---
  bool signals_take();
  void keys_take(KeyDecoder::Result result);
  bool keys_due() const;
  void keys_feed(uint8_t byte);
  void keys_decode_available();
  bool tty_read_byte(uint8_t& byte);
  bool tty_readable_now();
  void tty_wait_readable(std::optional<int64_t> deadline_ns);
  bool wait_for_new_input(std::optional<int64_t> deadline_ns);
  void keys_drain_paste();

  TerminalConfig config_;
  int tty_ = -1;              // the terminal in use; -1: headless
  bool owns_tty_ = false;     // opened here: closed by the destructor
  bool tty_lost_ = false;     // the terminal hung up: headless from then on (tty_ stays open)
  bool stdout_is_tty_ = false;  // standard output is some terminal: its bytes are made safe to show
  TerminalCapabilities capabilities_;
  TerminalModes modes_;       // set while the program owns the terminal, and their undoing
  RenderOptions options_;
  Renderer renderer_;
  KeyDecoder decoder_;
  std::deque<KeyEntry> ready_;  // decoded keys and breaks not yet read, oldest first

  termios saved_modes_{};     // the terminal's modes found by start()
  bool started_ = false;      // start() succeeded and stop() has not run
  bool refused_ = false;      // start() refused the terminal and said why
  bool stopped_ = false;      // stop() ran: it does nothing again
  struct sigaction saved_sigpipe_ {};  // the SIGPIPE disposition found by the constructor

  bool screen_entered_ = false;  // the alternate screen and the program's modes are set
  bool reenter_due_ = false;     // after a resume: set them again and repaint everything
  bool resize_due_ = false;      // the size must be asked again before the next frame
  KeptFrame last_frame_;         // the frame on display, for repaints
  KeptFrame final_frame_;        // the frame display_close handed over
  KeptFrame start_page_;         // the page the display showed at start; no cells: not known yet
  bool final_changed_ = false;   // the final page must stay on the normal screen
  // The user's cursor at start in terminal rows and columns (1-based),
  // where a read-back screen gave it for the terminal's size; nullopt: unknown.
  std::optional<std::pair<int, int>> start_cursor_;
  std::string out_;              // the bytes of one write, reused
};

}  // namespace platform
