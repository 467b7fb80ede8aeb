#include "platform/terminal/input/key_decoder.h"

#include <charconv>
#include <string_view>

#include "platform/cp437.h"

// How terminal bytes become keyboard entries.
//
// - Bytes below 0x80 are keys of their own, except ESC, which may start a
//   sequence. A lone ESC is the Esc key once kEscapeTimeoutNs pass without a
//   further byte; ESC and a letter or digit is Alt with that key.
// - CSI (ESC [) and SS3 (ESC O) sequences are collected up to their final
//   byte and looked up in the key table; xterm's modifier parameter and
//   rxvt's modifier final bytes are applied on top. What the table does not
//   know (other terminal replies, keys the PC lacks, malformed sequences) is
//   dropped whole: a sequence is never typed as characters.
// - OSC, DCS, APC and PM strings are dropped up to their ST or BEL.
// - A few terminal reports carry raw payload bytes after their final byte
//   (a mouse report: button, column, row); the report and its payload are
//   dropped together, see kPayloadRows.
// - Bytes from 0x80 are UTF-8, mapped to code page 437.
// - Between the paste markers bytes are text and press no key: see
//   step_escape() and step_pasted_control().
namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;

using Result = KeyDecoder::Result;
using Outcome = KeyDecoder::Outcome;

Result result_key(KeyEntry key) { return {Outcome::Key, key}; }
Result result_drop() { return {Outcome::Drop, {}}; }
Result result_incomplete() { return {Outcome::Incomplete, {}}; }

KeyEntry key_character(uint8_t code) { return {KeyKind::Character, code}; }
KeyEntry key_extended(uint8_t scan_code) { return {KeyKind::Extended, scan_code}; }

// The entry of a byte below 0x80 other than ESC.
KeyEntry key_from_plain_byte(uint8_t byte) {
  // Ctrl+Space and Ctrl+2 send NUL; the PC has Ctrl+2 as scan code 3.
  if (byte == 0x00) return key_extended(3);
  // The Backspace key sends DEL on most terminals and BS on some (BS is also
  // Ctrl+H and, on many, Ctrl+Backspace). Both give the PC's Backspace, 8,
  // so that Backspace works everywhere; the PC's Ctrl+Backspace (127) cannot
  // be told from it and is not produced.
  if (byte == 0x7F || byte == 0x08) return key_character(8);
  return key_character(byte);
}

// A report whose final byte is followed by a fixed number of raw bytes that
// the sequence grammar does not cover. The program never asks for any of
// them, but a mode left on by an earlier program makes the terminal send
// them, and the payload must not be typed as characters.
struct PayloadRow {
  SequenceKind kind;
  std::string_view parameters;  // the bytes between the introducer and the final byte
  char final_byte;
  uint8_t payload_bytes;        // raw bytes that follow the final byte
};

constexpr PayloadRow kPayloadRows[] = {
    {SequenceKind::Csi, "", 'M', 3},  // X10 mouse report: button, column, row
    {SequenceKind::Csi, "", 't', 2},  // highlight tracking ended inside the text: column, row
    {SequenceKind::Csi, "", 'T', 6},  // highlight tracking ended outside: start, end, mouse cell
};

// The payload that follows a sequence, in bytes (0: none).
uint8_t payload_length(SequenceKind kind, std::string_view parameters, char final_byte) {
  for (const PayloadRow& row : kPayloadRows) {
    if (row.kind == kind && row.parameters == parameters && row.final_byte == final_byte) {
      return row.payload_bytes;
    }
  }
  return 0;
}

// The entry of a mouse report's button number (modifiers included), or
// nullopt for one that ends nothing: motion, and a button pressed (the
// entry waits for its release, so no part of a click is left unread for
// whatever runs after the program).
std::optional<KeyEntry> mouse_entry(unsigned button, bool released) {
  constexpr unsigned kMotion = 32, kWheel = 64, kModifiers = 4 | 8 | 16;
  button &= ~kModifiers;
  if ((button & kMotion) != 0 || button > 0xFF) return std::nullopt;
  if ((button & kWheel) != 0) {
    if (released) return std::nullopt;
    return KeyEntry{KeyKind::Mouse, static_cast<uint8_t>(button)};
  }
  if (!released) return std::nullopt;
  return KeyEntry{KeyKind::Mouse, static_cast<uint8_t>(button & 3)};
}

// An SGR mouse report's bytes after CSI ("<b;x;y", final M pressed or
// turned, m released); nullopt when they are not one.
std::optional<unsigned> sgr_mouse_button(std::string_view bytes) {
  if (!bytes.starts_with('<')) return std::nullopt;
  unsigned button = 0;
  const auto [end, error] = std::from_chars(bytes.data() + 1, bytes.data() + bytes.size(), button);
  if (error != std::errc{} || end == bytes.data() + 1) return std::nullopt;
  return button;
}

// True for the bytes a CSI or SS3 sequence is made of (0x20-0x7E).
bool byte_in_sequence_range(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The numbers of a sequence's parameter bytes.
struct SequenceParameters {
  bool valid = false;            // digits only, at most two numbers split by ';'
  int count = 0;                 // numbers given: 0, 1 or 2
  uint16_t numbers[2] = {0, 0};  // each 0-999; unused ones 0
};

// Reads parameter bytes like "15;5". Anything else (private markers such as
// '?' or '<', empty or long numbers, a third number) is invalid: no key has it.
SequenceParameters parameters_parse(std::string_view bytes) {
  SequenceParameters parameters;
  if (bytes.empty()) {
    parameters.valid = true;
    return parameters;
  }
  size_t digits = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == ';') {
      if (digits == 0) return {};
      ++parameters.count;
      digits = 0;
      continue;
    }
    if (bytes[i] < '0' || bytes[i] > '9' || ++digits > 3 || parameters.count == 2) return {};
    uint16_t& number = parameters.numbers[parameters.count];
    number = static_cast<uint16_t>(number * 10 + (bytes[i] - '0'));
  }
  parameters.valid = true;
  return parameters;
}

// The modifier bits of xterm's modifier parameter (1 + bits); nullopt when it
// is out of range.
std::optional<uint8_t> modifiers_from_parameter(uint16_t parameter) {
  if (parameter < 1 || parameter > 16) return std::nullopt;
  return static_cast<uint8_t>(parameter - 1);
}

// rxvt marks Shift, Ctrl and Ctrl+Shift by ending a '~' sequence with '$',
// '^' or '@' instead; nullopt for any other final byte.
std::optional<uint8_t> modifiers_from_rxvt_final(char final_byte) {
  switch (final_byte) {
    case '~': return uint8_t{0};
    case '$': return kModifierShift;
    case '^': return kModifierCtrl;
    case '@': return static_cast<uint8_t>(kModifierCtrl | kModifierShift);
    default: return std::nullopt;
  }
}

// The entry of a table row with extra modifier bits; nullopt for a fixed
// entry given modifiers, which no PC key has.
std::optional<KeyEntry> row_entry(const SequenceRow& row, uint8_t modifiers) {
  if (row.key == PcKey::None) {
    if (modifiers != 0) return std::nullopt;
    return row.fixed_entry;
  }
  return key_extended(key_table_scan_code(row.key, row.implied_modifiers | modifiers));
}

// The key of a CSI n~ sequence: plain, with xterm's "n;m~" or with rxvt's
// final bytes.
std::optional<KeyEntry> lookup_numbered(const SequenceParameters& parameters, char final_byte) {
  std::optional<uint8_t> modifiers = modifiers_from_rxvt_final(final_byte);
  if (!modifiers || parameters.count == 0) return std::nullopt;
  if (parameters.count == 2) {
    const std::optional<uint8_t> xterm = modifiers_from_parameter(parameters.numbers[1]);
    if (!xterm || final_byte != '~') return std::nullopt;
    *modifiers |= *xterm;
  }
  const SequenceRow* row = key_table_find(SequenceKind::Csi, parameters.numbers[0], '~');
  if (row == nullptr) return std::nullopt;
  return row_entry(*row, *modifiers);
}

// The key of a sequence that ends in a letter: plain, or with xterm's
// modifier as "1;m" (older terminals put a lone "m" after SS3).
std::optional<KeyEntry> lookup_lettered(SequenceKind kind, const SequenceParameters& parameters,
                                        char final_byte) {
  uint16_t modifier_parameter = 1;
  if (parameters.count == 2 && parameters.numbers[0] == 1) {
    modifier_parameter = parameters.numbers[1];
  } else if (parameters.count == 1 && kind == SequenceKind::Ss3) {
    modifier_parameter = parameters.numbers[0];
  } else if (parameters.count != 0) {
    return std::nullopt;
  }
  const std::optional<uint8_t> modifiers = modifiers_from_parameter(modifier_parameter);
  if (!modifiers) return std::nullopt;
  const SequenceRow* row = key_table_find(kind, 0, final_byte);
  // xterm sends F1-F4 as SS3 but their modified forms as CSI ("CSI 1;2P" is
  // Shift+F1), so a modified key is looked for under the other introducer too.
  if (row == nullptr && parameters.count != 0) {
    const SequenceKind other = kind == SequenceKind::Csi ? SequenceKind::Ss3 : SequenceKind::Csi;
    row = key_table_find(other, 0, final_byte);
  }
  if (row == nullptr) return std::nullopt;
  return row_entry(*row, *modifiers);
}

// The key of a complete sequence; nullopt when it stands for none.
std::optional<KeyEntry> sequence_lookup(SequenceKind kind, std::string_view bytes,
                                        char final_byte) {
  const SequenceParameters parameters = parameters_parse(bytes);
  if (!parameters.valid) return std::nullopt;
  if (kind == SequenceKind::LinuxFunction) {
    const SequenceRow* row = key_table_find(kind, 0, final_byte);
    if (row == nullptr) return std::nullopt;
    return row_entry(*row, 0);
  }
  if (kind == SequenceKind::Csi && modifiers_from_rxvt_final(final_byte)) {
    return lookup_numbered(parameters, final_byte);
  }
  return lookup_lettered(kind, parameters, final_byte);
}

// The entry of a decoded code point (never a C0 control: those come as
// single bytes), with the character as typed: its character key, or a Text
// entry where it has none; nullopt for a C1 control, which is no text. The
// glyphs of codes 1-31 (a heart for 3, a note for 13, an arrow for 27) have
// no key: in the keyboard buffer those codes are Ctrl+C, Enter and Esc, so a
// typed or pasted symbol would stop the line input, end it or erase it
// instead of adding a character.
std::optional<KeyEntry> utf8_entry(char32_t code_point) {
  if (code_point_is_control(code_point)) return std::nullopt;
  const std::optional<uint8_t> code = cp437_from_text_character(code_point);
  KeyEntry entry = code ? key_character(*code) : KeyEntry{KeyKind::Text, 0};
  entry.typed = code_point;
  return entry;
}

}  // namespace

// A key decoded from pasted bytes is marked so: it is text the terminal
// pasted, never a key the user pressed (a lock takes none of it).
KeyDecoder::Result KeyDecoder::feed(uint8_t byte, int64_t now_ns) {
  const bool pasted = pasting(now_ns);
  Result result = feed_byte(byte, now_ns);
  if (pasted && result.outcome == Outcome::Key) result.key.pasted = true;
  return result;
}

KeyDecoder::Result KeyDecoder::feed_byte(uint8_t byte, int64_t now_ns) {
  // A paste that went quiet for too long is over: its end marker was lost,
  // and the keys typed now must act again.
  in_paste_ = pasting(now_ns);
  paste_ending_ = paste_ending_ && in_paste_;
  paste_quiet_since_ns_.reset();
  if (held_key_present_) {
    held_key_present_ = false;
    return combine(result_key(held_key_), byte, now_ns);
  }
  // A byte after the deadline of a pending sequence cannot belong to it. The
  // caller should have called expire(); doing it here keeps the keys in
  // order when it did not.
  if (state_ != State::Ground && now_ns > last_byte_ns_ + kEscapeTimeoutNs) {
    return combine(expire(), byte, now_ns);
  }
  last_byte_ns_ = now_ns;
  return step(byte);
}

std::optional<int64_t> KeyDecoder::deadline() const {
  if (held_key_present_) return last_byte_ns_;
  if (state_ == State::Ground) return std::nullopt;
  return last_byte_ns_ + kEscapeTimeoutNs;
}

KeyDecoder::Result KeyDecoder::expire() {
  const bool pasted = in_paste_;
  Result result = expire_pending();
  if (pasted && result.outcome == Outcome::Key) result.key.pasted = true;
  return result;
}

KeyDecoder::Result KeyDecoder::expire_pending() {
  if (held_key_present_) {
    held_key_present_ = false;
    return result_key(held_key_);
  }
  const State pending = state_;
  state_ = State::Ground;
  switch (pending) {
    case State::Escape:
      return in_paste_ ? result_drop() : result_key(key_character(kEsc));
    case State::EscapeP:
      return result_key(escape_letter_entry('P'));
    case State::Sequence:
      // ESC O alone is what Alt+Shift+O sends.
      if (sequence_kind_ == SequenceKind::Ss3 && sequence_length_ == 0 && !sequence_overlong_) {
        return result_key(escape_letter_entry('O'));
      }
      return result_drop();
    default:
      return result_drop();
  }
}

bool KeyDecoder::idle() const { return state_ == State::Ground && !held_key_present_; }

void KeyDecoder::note_input_empty(int64_t now_ns) {
  if (in_paste_ && !paste_quiet_since_ns_) paste_quiet_since_ns_ = now_ns;
}

bool KeyDecoder::pasting(int64_t now_ns) const {
  const std::optional<int64_t> deadline = paste_deadline();
  return in_paste_ && (!deadline || now_ns <= *deadline);
}

std::optional<int64_t> KeyDecoder::paste_deadline() const {
  if (!in_paste_ || !paste_quiet_since_ns_) return std::nullopt;
  // After an end marker the paste is over soon once the input goes quiet:
  // the terminal's own marker came last.
  return *paste_quiet_since_ns_ + (paste_ending_ ? kPasteEndQuietNs : kPasteTimeoutNs);
}

void KeyDecoder::add_key_strings(std::span<const TerminalKeyString> keys) {
  key_strings_.insert(key_strings_.end(), keys.begin(), keys.end());
}

// Hands over `first`, a result that came before this byte, then decodes the
// byte (keeping its key for later if both give one).
KeyDecoder::Result KeyDecoder::combine(Result first, uint8_t byte, int64_t now_ns) {
  last_byte_ns_ = now_ns;
  if (first.outcome != Outcome::Key) return step(byte);
  return emit_then(first.key, byte);
}

// Hands over `first` and decodes the byte from the ground state; a key that
// the byte gives is held until deadline(), expire() or the next feed().
KeyDecoder::Result KeyDecoder::emit_then(KeyEntry first, uint8_t byte) {
  state_ = State::Ground;
  const Result second = step_ground(byte);
  if (second.outcome == Outcome::Key) {
    held_key_present_ = true;
    held_key_ = second.key;
  }
  return result_key(first);
}

KeyDecoder::Result KeyDecoder::step(uint8_t byte) {
  switch (state_) {
    case State::Ground: return step_ground(byte);
    case State::Escape: return step_escape(byte);
    case State::Sequence: return step_sequence(byte);
    case State::LinuxFunction: return step_linux_function(byte);
    case State::EscapeP: return step_escape_p(byte);
    case State::String: return step_string(byte);
    case State::StringEscape: return step_string_escape(byte);
    case State::Utf8: return step_utf8(byte);
    case State::Payload: return step_payload(byte);
  }
  return result_drop();
}

// A byte with nothing pending.
KeyDecoder::Result KeyDecoder::step_ground(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    return result_incomplete();
  }
  if (in_paste_ && (byte < 0x20 || byte == 0x7F)) return step_pasted_control(byte);
  paste_after_return_ = false;
  if (byte >= 0x80) return utf8_begin(byte);
  return result_key(key_from_plain_byte(byte));
}

// A control byte between the paste markers is text, not a key: pasted
// lines must neither accept the message nor end the saver, and a pasted
// Ctrl+C must not stop the program. A line end (CR, LF, or CR LF as one)
// and a Tab become one blank, as they would look in the text; any other
// control byte is dropped.
KeyDecoder::Result KeyDecoder::step_pasted_control(uint8_t byte) {
  const bool after_return = paste_after_return_;
  paste_after_return_ = byte == '\r';
  if (byte == '\n' && after_return) return result_drop();
  if (byte == '\r' || byte == '\n' || byte == '\t') return result_key(key_character(' '));
  return result_drop();
}

// The byte after an ESC.
//
// Between the paste markers the bytes are pasted text, not keys: an ESC
// there can only start the end marker. So escape sequences are still
// collected (to find that marker), but any other sequence is dropped whole,
// and an ESC that starts none is dropped while the bytes after it arrive as
// characters: pasted text can neither press keys like Up or F1 nor erase the
// line with an Esc. A pasted ESC [ 2 0 1 ~ looks like the end marker, but
// the terminal writes a paste all at once, its own end marker last: the
// paste ends when the input goes quiet after an end marker (see
// sequence_finish).
KeyDecoder::Result KeyDecoder::step_escape(uint8_t byte) {
  switch (byte) {
    case '[': return sequence_begin(SequenceKind::Csi);
    case 'O': return sequence_begin(SequenceKind::Ss3);
    case 'P':
      state_ = State::EscapeP;
      return result_incomplete();
    case ']': case '_': case '^':  // OSC, APC, PM
      state_ = State::String;
      return result_incomplete();
    case kEsc:
      // Esc twice: the first is the key; the second may still start a sequence.
      return in_paste_ ? result_incomplete() : result_key(key_character(kEsc));
    default:
      break;
  }
  state_ = State::Ground;
  if (in_paste_) return step_ground(byte);
  if (const std::optional<uint8_t> alt = key_table_alt_scan_code(byte)) {
    return result_key(key_extended(*alt));
  }
  // Anything else (Space, Enter, punctuation, a UTF-8 letter) is taken as
  // Esc pressed quickly before that key: both keys arrive. Alt with such a
  // key would send the same bytes, but the PC has no Alt code for most of
  // them, so keeping both keys loses nothing a PC could tell apart.
  return emit_then(key_character(kEsc), byte);
}

// The byte after ESC P.
KeyDecoder::Result KeyDecoder::step_escape_p(uint8_t byte) {
  // A device control string (a terminal's reply) goes on with parameter or
  // intermediate bytes at once. This program asks nothing that is answered
  // that way, and Alt+Shift+P is followed by nothing that fast, or by a key
  // that is not one of those bytes.
  if (byte >= 0x20 && byte <= 0x3F) {
    state_ = State::String;
    return result_incomplete();
  }
  return emit_then(escape_letter_entry('P'), byte);
}

// The Alt key of a letter after ESC; between the paste markers the letter
// itself, as the pasted ESC is dropped.
KeyEntry KeyDecoder::escape_letter_entry(uint8_t letter) const {
  if (in_paste_) return key_character(letter);
  return key_extended(key_table_alt_scan_code(letter).value_or(0));
}

KeyDecoder::Result KeyDecoder::sequence_begin(SequenceKind kind) {
  state_ = State::Sequence;
  sequence_kind_ = kind;
  sequence_length_ = 0;
  sequence_overlong_ = false;
  return result_incomplete();
}

// A byte inside a CSI or SS3 sequence.
KeyDecoder::Result KeyDecoder::step_sequence(uint8_t byte) {
  const bool at_start = sequence_length_ == 0 && !sequence_overlong_;
  if (!byte_in_sequence_range(byte)) {
    // A control byte or a high byte belongs to no sequence: the part so far
    // is dropped and the byte is read on its own. ESC O alone was Alt+O.
    if (sequence_kind_ == SequenceKind::Ss3 && at_start) {
      return emit_then(escape_letter_entry('O'), byte);
    }
    state_ = State::Ground;
    return step_ground(byte);
  }
  if (sequence_kind_ == SequenceKind::Csi && at_start && byte == '[') {
    state_ = State::LinuxFunction;
    return result_incomplete();
  }
  if (byte >= 0x40 || (byte == '$' && sequence_ends_with_dollar())) {
    state_ = State::Ground;
    return sequence_finish(static_cast<char>(byte));
  }
  if (sequence_length_ < kMaxSequenceBytes) {
    sequence_bytes_[sequence_length_++] = static_cast<char>(byte);
  } else {
    sequence_overlong_ = true;
  }
  return result_incomplete();
}

// rxvt ends Shift+Ins and its like with '$', which the sequence grammar has
// as an intermediate byte. It ends the sequence only right after a bare
// number that the table knows, so other replies keep their grammar.
bool KeyDecoder::sequence_ends_with_dollar() const {
  if (sequence_kind_ != SequenceKind::Csi || sequence_overlong_) return false;
  const SequenceParameters parameters =
      parameters_parse(std::string_view(sequence_bytes_, sequence_length_));
  return parameters.valid && parameters.count == 1 &&
         key_table_find(SequenceKind::Csi, parameters.numbers[0], '~') != nullptr;
}

// The byte after ESC [ [, the Linux console's F1-F5.
KeyDecoder::Result KeyDecoder::step_linux_function(uint8_t byte) {
  state_ = State::Ground;
  if (!byte_in_sequence_range(byte)) return step_ground(byte);
  sequence_kind_ = SequenceKind::LinuxFunction;
  sequence_length_ = 0;
  sequence_overlong_ = false;
  return sequence_finish(static_cast<char>(byte));
}

// A complete sequence: a key, the paste markers, or dropped.
KeyDecoder::Result KeyDecoder::sequence_finish(char final_byte) {
  if (sequence_overlong_) return result_drop();
  const std::string_view bytes(sequence_bytes_, sequence_length_);
  payload_remaining_ = payload_length(sequence_kind_, bytes, final_byte);
  if (payload_remaining_ > 0) {
    payload_mouse_ = final_byte == 'M';
    state_ = State::Payload;
    return result_incomplete();
  }
  if (sequence_kind_ == SequenceKind::Csi && final_byte == '~') {
    // An end marker ends the paste only once the input has stayed empty
    // for kPasteEndQuietNs after it: text pasted after a false one, which a
    // terminal that passes ESC through sends, presses no keys either.
    if (bytes == "200" || bytes == "201") paste_ending_ = bytes == "201" && in_paste_;
    if (bytes == "200") in_paste_ = true;
    paste_after_return_ = false;
    if (bytes == "200" || bytes == "201") return result_drop();
  }
  if (in_paste_) return result_drop();
  if (const std::optional<unsigned> button = sgr_mouse_button(bytes);
      button && sequence_kind_ == SequenceKind::Csi && (final_byte == 'M' || final_byte == 'm')) {
    const std::optional<KeyEntry> mouse = mouse_entry(*button, final_byte == 'm');
    return mouse ? result_key(*mouse) : result_drop();
  }
  std::optional<KeyEntry> entry = sequence_lookup(sequence_kind_, bytes, final_byte);
  if (!entry) entry = key_string_lookup(bytes, final_byte);
  return entry ? result_key(*entry) : result_drop();
}

// A payload byte of a fixed-payload report. Payload bytes are 32 and up (a
// mouse report adds 32 to every value), so a control byte means the report
// was cut short: what came of it is dropped and the byte is read on its own.
KeyDecoder::Result KeyDecoder::step_payload(uint8_t byte) {
  if (byte < 0x20) {
    state_ = State::Ground;
    payload_mouse_ = false;
    payload_button_ = 0;
    return step_ground(byte);
  }
  if (payload_mouse_ && payload_button_ == 0) payload_button_ = byte;
  if (--payload_remaining_ > 0) return result_incomplete();
  return payload_finish();
}

// The end of a fixed payload: an old mouse report's button (32 added to it,
// 3 for any release) becomes its entry; every other payload is dropped.
KeyDecoder::Result KeyDecoder::payload_finish() {
  state_ = State::Ground;
  const bool mouse = payload_mouse_ && !in_paste_;
  const unsigned button = payload_button_ - 0x20u;
  payload_mouse_ = false;
  payload_button_ = 0;
  const bool released = (button & 3) == 3 && (button & 64) == 0;
  const std::optional<KeyEntry> entry = mouse ? mouse_entry(button, released) : std::nullopt;
  return entry ? result_key(*entry) : result_drop();
}

// The key of a complete sequence among the terminal's own key strings.
std::optional<KeyEntry> KeyDecoder::key_string_lookup(std::string_view bytes, char final_byte) const {
  const std::string_view introducer = sequence_kind_ == SequenceKind::Ss3             ? "\x1bO"
                                      : sequence_kind_ == SequenceKind::LinuxFunction ? "\x1b[["
                                                                                      : "\x1b[";
  for (const TerminalKeyString& key : key_strings_) {
    const std::string_view s = key.bytes;
    if (s.size() == introducer.size() + bytes.size() + 1 && s.starts_with(introducer) &&
        s.substr(introducer.size(), bytes.size()) == bytes && s.back() == final_byte) {
      return key_extended(key_table_scan_code(key.key, 0));
    }
  }
  return std::nullopt;
}

// A byte inside an OSC, DCS, APC or PM string.
KeyDecoder::Result KeyDecoder::step_string(uint8_t byte) {
  // xterm ends OSC replies with BEL as often as with ST.
  if (byte == kBel) {
    state_ = State::Ground;
    return result_drop();
  }
  if (byte == kEsc) state_ = State::StringEscape;
  return result_incomplete();
}

// The byte after an ESC inside a string: a backslash completes ST; anything
// else abandons the string, and the ESC starts whatever follows.
KeyDecoder::Result KeyDecoder::step_string_escape(uint8_t byte) {
  if (byte == '\\') {
    state_ = State::Ground;
    return result_drop();
  }
  state_ = State::Escape;
  return step_escape(byte);
}

// The lead byte of a UTF-8 sequence. Bytes that cannot lead one (stray
// continuation bytes, the overlong leads 0xC0 and 0xC1, 0xF5 and above) are
// dropped.
KeyDecoder::Result KeyDecoder::utf8_begin(uint8_t lead) {
  const std::optional<Utf8Partial> partial = utf8_lead(lead);
  if (!partial) return result_drop();
  utf8_ = *partial;
  state_ = State::Utf8;
  return result_incomplete();
}

// A continuation byte of a UTF-8 sequence, or the byte that cuts it short.
KeyDecoder::Result KeyDecoder::step_utf8(uint8_t byte) {
  if (!utf8_continue(utf8_, byte)) {
    // Truncated or invalid: the bytes so far are dropped and this one is
    // read on its own, so an ASCII key right after still arrives.
    state_ = State::Ground;
    return step_ground(byte);
  }
  if (utf8_.remaining > 0) return result_incomplete();
  state_ = State::Ground;
  const std::optional<KeyEntry> entry = utf8_entry(utf8_.code_point);
  return entry ? result_key(*entry) : result_drop();
}

}  // namespace platform
