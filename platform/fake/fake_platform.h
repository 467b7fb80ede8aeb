// The in-memory platform for tests: scripted keys that arrive at virtual
// times, a virtual clock that jumps instead of waiting, captured standard
// output, scripted standard input and the display kinds a console can meet.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/fake/fake_authenticator.h"
#include "platform/platform.h"

namespace platform {

class FakePlatform : public Platform {
 public:
  static constexpr int64_t kSecond = 1'000'000'000;

  FakePlatform();

  // --- display kinds ------------------------------------------------------
  static DisplayInfo ColourDisplay();      // 80 x 25 colour, pages 0-7, blank
  static DisplayInfo SinglePageDisplay();  // one page only
  static DisplayInfo BlackWhiteDisplay();  // the black-and-white variant
  static DisplayInfo UntakeableDisplay();  // a mode text mode 0 cannot take over
  DisplayInfo display = ColourDisplay();

  // --- scripting ----------------------------------------------------------
  // A key entry that arrives at virtual time `at` (now when omitted).
  void add_key(KeyEntry key, std::optional<int64_t> at = std::nullopt);
  void add_character(uint8_t code, std::optional<int64_t> at = std::nullopt);
  void add_extended(uint8_t scan_code, std::optional<int64_t> at = std::nullopt);
  void add_text(std::string_view characters, std::optional<int64_t> at = std::nullopt);
  // The local time of day at virtual time 0; it advances with the clock.
  void set_time_of_day(int hours, int minutes, int seconds, int hundredths);
  // Redirects standard input to these bytes.
  void set_stdin(std::string bytes);
  // After the bytes of set_stdin, standard input stays open with nothing in
  // it (a pipe whose writer lives on) instead of ending.
  bool stdin_stays_open = false;
  bool stdin_console = true;
  bool stdout_console = true;
  // Makes every later write to standard output fail with this status.
  std::optional<IoStatus> stdout_failure;
  bool start_fails = false;
  // The terminal hangs up at this virtual time: no key scripted later ever
  // arrives (nullopt: never).
  std::optional<int64_t> hang_up_at;
  // A locked run (`--lock`): `lock` is the check that alone ends it.
  bool locked = false;
  FakeAuthenticator lock;

  // A program that keeps waiting when no scripted key or hang-up is left to
  // come can never be ended by its script (a road the test did not mean, a
  // key the program missed). After this many such waits in a row, a wait
  // throws std::logic_error saying how long they took in virtual time, so
  // the test fails at once instead of running to its time-out. One long
  // pause is one wait.
  int wait_limit = 1000;

  // --- what the program did -----------------------------------------------
  int64_t now = 0;           // virtual monotonic time, ns
  std::string stdout_bytes;  // captured standard output
  std::string stderr_bytes;
  std::string stderr_before_stop;  // what standard error got while the display was still the program's
  int beeps = 0;
  std::string title;  // the last title asked for (code page 437); empty: none
  int presents = 0;          // frames put on the display
  std::vector<Cell> shown;   // the last frame's cells (empty before the first)
  struct ShownFrame {
    std::vector<Cell> cells;
    CursorShape cursor;
    int cursor_row, cursor_column;
    int64_t at;              // virtual time it was presented
    bool surroundings = false;  // the user's screen kept around the text area
  };
  std::vector<ShownFrame> frames;  // every frame presented, in order
  CursorShape shown_cursor = CursorShape::Hidden;
  int shown_cursor_row = 0, shown_cursor_column = 0;
  int scroll_hints = 0;
  bool started = false, stopped = false;
  bool closed = false, closed_changed = false;
  std::vector<int64_t> wait_starts;  // when each keyboard_wait began

  // --- the boundary -------------------------------------------------------
  bool start() override;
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
  void keyboard_want_text(bool wanted) override { text_wanted_ = wanted; }
  bool keyboard_gone() override;
  Authenticator* lock_authenticator() override;
  int64_t clock_monotonic_ns() override;
  TimeOfDay clock_time_of_day() override;
  bool stdin_is_console() override;
  bool stdout_is_console() override;
  bool stdin_ready() override;
  IoStatus stdin_read_byte(uint8_t& byte) override;
  IoStatus stdout_write(std::span<const uint8_t> bytes) override;
  void stderr_write(std::string_view text) override;

  // The text of row `row` (1-based) of a page of cells (kCellCount of
  // them, row-major; none: ""), as cp437 codes: the one reader of a row
  // that the frames below and the tests' pages share.
  static std::string cells_row(std::span<const Cell> cells, int row);
  // The same of the last frame, and of an earlier frame.
  std::string shown_row(int row) const { return cells_row(shown, row); }
  static std::string frame_row(const ShownFrame& frame, int row) { return cells_row(frame.cells, row); }

 private:
  struct ScriptedKey {
    KeyEntry key;
    int64_t at;
  };
  // True for a press that adds nothing to the keyboard buffer: Shift alone,
  // and a Text entry while no password is read.
  bool adds_nothing(const KeyEntry& key) const;
  // Drops presses that add nothing once they have arrived.
  void drop_arrived_non_characters();
  // True when the hang-up comes before virtual time `at` (or at it).
  bool hang_up_by(int64_t at) const;

  // Counts a wait that nothing left in the script can end; throws past the limit.
  void wait_with_nothing_left();

  std::deque<ScriptedKey> keys_;
  int waits_with_nothing_left_ = 0;   // in a row
  int64_t nothing_left_since_ = 0;    // virtual time of the first of them
  int64_t day_start_hundredths_ = 0;
  std::string stdin_;
  size_t stdin_next_ = 0;
  bool text_wanted_ = false;  // Text entries are keys: a password is read
};

}  // namespace platform
