// The platform boundary: the only door between the console layer and the
// machine. Two implementations stand behind it: the real terminal
// (platform/terminal) and an in-memory fake for tests (platform/fake).
//
// The console layer owns the screen model; the platform only shows frames of
// it, hands over key presses, tells the time and moves bytes on the standard
// streams. Nothing here knows about pages, colours rules or strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/authenticator.h"

namespace platform {

// The modelled text display.
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;

// One character cell: a code page 437 code and its attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = 32;
  uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What the display shows when the program starts, as far as it can be known.
struct DisplayInfo {
  enum class Mode : uint8_t {
    ColourText,       // the colour text mode: taken over unchanged
    BlackWhiteText,  // the black-and-white variant: colour switch starts off
    MonochromeText,  // a monochrome text mode (colour switch on, nothing to reset)
    Untakeable,      // something text mode 0 cannot take over: reset at first use
  };
  Mode mode = Mode::ColourText;
  int page_count = 8;         // 8 on the modelled display, 1 on a single-page one
  int shown_page = 0;         // the page on display, 0 .. page_count - 1
  int cursor_row = 1;         // 1 .. kRows
  int cursor_column = 1;      // 1 .. kColumns
  uint8_t cursor_first = 6;   // cursor shape as scan lines of an 8-line cell
  uint8_t cursor_last = 7;
  // Content of the shown page, row-major; empty means "cannot be read back"
  // (the page then starts as blanks with attribute 7).
  std::vector<Cell> shown_content;
};

// How the cursor looks in a frame.
enum class CursorShape : uint8_t { Hidden, Underline, LowerHalf, Block };

// One frame of the visible page, handed to the display at a flush point.
struct DisplayFrame {
  std::span<const Cell> cells;  // kCellCount cells, row-major
  CursorShape cursor = CursorShape::Hidden;
  int cursor_row = 1;           // 1 .. kRows
  int cursor_column = 1;        // 1 .. kColumns (a pending wrap shows in kColumns)
  uint8_t border = 0;           // colour 0-15 of the area around the text
  // The area around the text keeps showing what the terminal showed there
  // at start (where it could be read back) instead of the border colour.
  bool surroundings = false;
};

// One entry of the keyboard, as the platform decodes it.
enum class KeyKind : uint8_t {
  Character,    // code 1-255 (code page 437)
  Extended,     // code = PC keyboard scan code (non-zero)
  Break,        // the break key; code unused
  NoCharacter,  // a press that adds nothing to the buffer (Shift alone): ends a pause only
  // A mouse button let go or the wheel turned; code: the report's button
  // (0-2 a button, 3 a button the old report does not name, 64-67 the
  // wheel). Ends the saver as a key does and types nothing at the prompt.
  Mouse,
  // A typed character that code page 437 has no code for (Cyrillic, the
  // euro sign): `typed` holds it, code is 0. Only a lock's password takes
  // it, and it arrives only while one is read (Platform::keyboard_want_text);
  // anywhere else it is no key at all.
  Text,
};
struct KeyEntry {
  KeyKind kind = KeyKind::Character;
  uint8_t code = 0;
  // Decoded from between the terminal's paste markers: text the terminal
  // pasted, not a key the user pressed.
  bool pasted = false;
  // A character key or Text read from UTF-8 beyond ASCII: the character as
  // it was typed (several characters can share a code: Greek beta and the
  // German sharp s). 0: the code's own character.
  char32_t typed = 0;
  friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

// Local time of day.
struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// Outcome of a read or write on a standard stream, in the platform's terms;
// the console layer turns a failure into its numbered device error.
enum class IoStatus : uint8_t {
  Ok,
  EndOfInput,        // a read found the end of the stream
  DeviceIoError,     // EIO, EPIPE and other hard failures
  DiskFull,          // ENOSPC, EDQUOT, EFBIG
  PermissionDenied,  // EACCES, EPERM, EROFS
  DeviceTimeout,     // ETIMEDOUT
  DeviceUnavailable, // ENXIO, ENODEV, EBADF
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- life cycle ---------------------------------------------------------
  // Takes the keyboard over (raw mode, signal watching). Returns false when
  // the platform cannot start; it has then undone what it did.
  virtual bool start() = 0;
  // After a failed start(): true when the platform refused to run and has
  // already said why on standard error (a terminal it cannot draw on), so no
  // other report is due.
  virtual bool start_refused() const { return false; }
  // Hands the terminal back, once, in the safe order. Idempotent.
  virtual void stop() = 0;

  // --- display ------------------------------------------------------------
  virtual DisplayInfo display_probe() = 0;
  // Rows top..bottom (1-based, inclusive) of the visible page moved up one
  // row since the last frame; a hint that lets the renderer scroll instead of
  // repainting. The next frame is still the whole truth.
  virtual void display_scrolled(int top, int bottom) = 0;
  // Puts this frame on the display now (one write on a real terminal).
  virtual void display_present(const DisplayFrame& frame) = 0;
  // A short beep, sent with the next frame.
  virtual void display_beep() = 0;
  // The window title shows `text` (code page 437 codes) while the program
  // runs, where the terminal can give the user's title back at the end;
  // elsewhere nothing changes. Sent with the next frame.
  virtual void display_title(std::span<const uint8_t> text) = 0;
  // End of run: the final frame, and whether the visible page differs from
  // what it showed at start (then it must stay on the user's screen).
  virtual void display_close(const DisplayFrame& final_frame, bool changed) = 0;

  // --- keyboard -----------------------------------------------------------
  // The next key entry. wait = false returns nullopt at once when no key is
  // ready; wait = true blocks until one is. Never returns NoCharacter.
  // Returns nullopt with wait = true only when there is no keyboard at all.
  virtual std::optional<KeyEntry> keyboard_read(bool wait) = 0;
  // True when a key entry can be read without waiting.
  virtual bool keyboard_ready() = 0;
  // Waits until a key press arrives that was not already waiting when the
  // call began, or until the monotonic deadline passes. Consumes nothing.
  // Returns true for a press, false at the deadline. No deadline: no limit.
  virtual bool keyboard_wait(std::optional<int64_t> deadline_ns) = 0;
  // Drops every key entry that is waiting now.
  virtual void keyboard_discard() = 0;
  // While wanted, typed characters that code page 437 lacks arrive as Text
  // entries (a lock's password must take every character the user types);
  // otherwise they are no key, as they always were.
  virtual void keyboard_want_text(bool wanted) = 0;
  // True once the keyboard has gone for good: its terminal hung up (nohup
  // keeps the program alive after that). No key comes again: keyboard_read
  // returns nullopt and keyboard_wait returns true at once, and the console
  // ends the run as at the end of redirected input.
  virtual bool keyboard_gone() = 0;

  // --- the lock -----------------------------------------------------------
  // The check that alone ends a locked run (`memoban --lock`); nullptr when
  // the run is not locked.
  virtual Authenticator* lock_authenticator() = 0;

  // --- clock --------------------------------------------------------------
  virtual int64_t clock_monotonic_ns() = 0;
  virtual TimeOfDay clock_time_of_day() = 0;

  // --- standard streams ---------------------------------------------------
  virtual bool stdin_is_console() = 0;
  virtual bool stdout_is_console() = 0;
  // True when a read of redirected standard input would not wait: a byte,
  // its end or an error is there (a pipe that stays open with nothing in it
  // is not ready).
  virtual bool stdin_ready() = 0;
  // Next byte of a redirected standard input; EndOfInput at its end.
  virtual IoStatus stdin_read_byte(uint8_t& byte) = 0;
  // Writes all the bytes to standard output.
  virtual IoStatus stdout_write(std::span<const uint8_t> bytes) = 0;
  // Last-resort message channel (standard error) for what cannot be shown.
  virtual void stderr_write(std::string_view text) = 0;
};

}  // namespace platform
