// The input decoder: fed the terminal's input bytes one at a time with the
// time each was read, it returns an outcome instead of blocking: a sequence
// still incomplete, input to drop, or a key entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/terminal/input/key_table.h"

namespace platform {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;
  // How long a bracketed paste may leave the input empty before it counts
  // as over: a terminal sends a paste in one burst, so a paste whose end
  // marker was lost keeps keys inert for this long at most.
  static constexpr int64_t kPasteTimeoutNs = 500'000'000;
  // How long the input stays empty after a paste's end marker before the
  // paste is over. A large paste reaches the program in pieces (the
  // terminal's queue holds a few kB), with short gaps between them; a false
  // end marker in its text must not end it at such a gap. A person's next
  // key comes later.
  static constexpr int64_t kPasteEndQuietNs = 50'000'000;

  enum class Outcome : uint8_t { Incomplete, Drop, Key };
  struct Result {
    Outcome outcome = Outcome::Incomplete;
    KeyEntry key{};
  };

  // One input byte, read at monotonic time now_ns. A byte that arrives after
  // the deadline of a pending Esc must be preceded by a call to expire().
  Result feed(uint8_t byte, int64_t now_ns);
  // The time by which a pending sequence resolves (nullopt when none is pending).
  std::optional<int64_t> deadline() const;
  // No further byte came by the deadline: a lone Esc becomes the Esc key; an
  // incomplete sequence is dropped whole.
  Result expire();
  // True when no sequence is pending.
  bool idle() const;
  // The caller found no input waiting at monotonic time now_ns. Only such a
  // gap counts against a paste: its bytes may wait unread for as long as
  // the program is busy elsewhere and still be the paste's.
  void note_input_empty(int64_t now_ns);
  // True while a bracketed paste is under way: its start marker came, and
  // the input has not been empty for longer than kPasteEndQuietNs since an
  // end marker, nor for longer than kPasteTimeoutNs since its newest byte.
  bool pasting(int64_t now_ns) const;
  // When the paste under way counts as over unless a byte comes: the first
  // empty look since its newest byte plus kPasteEndQuietNs after an end
  // marker, else plus kPasteTimeoutNs. nullopt when no paste is under way or
  // the input has not been found empty since.
  std::optional<int64_t> paste_deadline() const;
  // The key strings of the terminal's own entry, read beside the built-in
  // table: a complete sequence the table does not know is looked up among
  // them (exact bytes, no modifiers).
  void add_key_strings(std::span<const TerminalKeyString> keys);

  // A byte that ends a pending Esc without belonging to it (Esc, then a
  // space, say) gives two keys: feed() returns the first and keeps the
  // second, which is then due at once: deadline() is the time of that byte,
  // and expire() hands it over (as does the next feed(), which then keeps
  // its own key in turn). So a caller checks deadline() before it waits.

 private:
  // feed() and expire() before the mark of a pasted key.
  Result feed_byte(uint8_t byte, int64_t now_ns);
  Result expire_pending();
  // Bytes of a CSI or SS3 sequence kept between its introducer and its final
  // byte; longer ones are overlong and dropped whole when they end.
  static constexpr int kMaxSequenceBytes = 16;

  enum class State : uint8_t {
    Ground,          // no sequence pending
    Escape,          // an ESC, alone so far
    Sequence,        // inside a CSI or SS3 sequence (sequence_kind_)
    LinuxFunction,   // ESC [ [: one letter follows
    EscapeP,         // ESC P: Alt+P, or the start of a device control string
    String,          // inside an OSC, DCS, APC or PM string, dropped up to its end
    StringEscape,    // an ESC inside such a string: ST if a backslash follows
    Utf8,            // inside a UTF-8 sequence
    Payload,         // raw bytes after a report with a fixed payload (payload_remaining_)
  };

  Result step(uint8_t byte);
  Result step_ground(uint8_t byte);
  Result step_pasted_control(uint8_t byte);
  Result step_escape(uint8_t byte);
  Result step_sequence(uint8_t byte);
  Result step_linux_function(uint8_t byte);
  Result step_escape_p(uint8_t byte);
  Result step_string(uint8_t byte);
  Result step_string_escape(uint8_t byte);
  Result step_utf8(uint8_t byte);
  Result step_payload(uint8_t byte);
  Result payload_finish();
  Result utf8_begin(uint8_t lead);
  Result sequence_begin(SequenceKind kind);
  Result sequence_finish(char final_byte);
  bool sequence_ends_with_dollar() const;
  std::optional<KeyEntry> key_string_lookup(std::string_view bytes, char final_byte) const;
  KeyEntry escape_letter_entry(uint8_t letter) const;
  Result emit_then(KeyEntry first, uint8_t byte);
  Result combine(Result first, uint8_t byte, int64_t now_ns);

  std::vector<TerminalKeyString> key_strings_;  // the terminal's own, from add_key_strings
  State state_ = State::Ground;
  bool in_paste_ = false;      // between the terminal's paste start and end markers
  // An end marker came inside the paste, and the input has not stayed empty
  // for kPasteEndQuietNs since (in_paste_ only): the bytes until then are
  // still the paste's, so a pasted ESC [ 2 0 1 ~ ends nothing. false: no
  // end marker yet.
  bool paste_ending_ = false;
  bool paste_after_return_ = false;  // the pasted byte before was CR: an LF now ends the same line
  // When the input was first found empty after the paste's newest byte
  // (in_paste_ only); nullopt: not since.
  std::optional<int64_t> paste_quiet_since_ns_;
  int64_t last_byte_ns_ = 0;   // time of the newest byte of the pending sequence
  // A second key that one byte gave (see above); held_key_present_ false: none.
  bool held_key_present_ = false;
  KeyEntry held_key_{};
  // The sequence being collected (State::Sequence): its kind, the bytes
  // after its introducer, how many there are, and whether more came
  // than sequence_bytes_ holds.
  SequenceKind sequence_kind_ = SequenceKind::Csi;
  char sequence_bytes_[kMaxSequenceBytes] = {};
  uint8_t sequence_length_ = 0;
  bool sequence_overlong_ = false;
  Utf8Partial utf8_;  // the UTF-8 sequence being decoded (State::Utf8)
  // Payload bytes still to drop after a fixed-payload report (State::Payload).
  uint8_t payload_remaining_ = 0;
  bool payload_mouse_ = false;  // the payload is an old mouse report's (its first byte the button)
  uint8_t payload_button_ = 0;  // that first byte, once read
};

}  // namespace platform
