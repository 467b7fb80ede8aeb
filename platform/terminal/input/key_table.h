// The key table of the input decoder: which escape sequence of which terminal
// stands for which PC key, and the PC scan codes of those keys with Shift,
// Ctrl and Alt. Data only; the decoder in key_decoder.cpp does the parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"

namespace platform {

// How a sequence starts: CSI is ESC [, SS3 is ESC O, and the Linux console
// sends its F1-F5 as ESC [ [ followed by one letter.
enum class SequenceKind : uint8_t { Csi, Ss3, LinuxFunction };

// Modifier bits as xterm counts them; its modifier parameter is 1 + the sum.
inline constexpr uint8_t kModifierShift = 1;
inline constexpr uint8_t kModifierAlt = 2;
inline constexpr uint8_t kModifierCtrl = 4;
inline constexpr uint8_t kModifierMeta = 8;  // taken as Alt: no PC key has it

// A PC key that has its own scan codes with Shift, Ctrl and Alt.
enum class PcKey : uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
  None,  // a row with one fixed entry instead (keypad keys, Shift+Tab)
};

// One escape sequence of the table.
struct SequenceRow {
  SequenceKind kind;
  // The number before the final byte ("CSI 15~" has 15); 0 when the
  // sequence has none ("CSI A", and so also its modified form "CSI 1;5A").
  uint16_t number;
  char final_byte;
  // The key it stands for; PcKey::None: `fixed_entry` instead.
  PcKey key;
  // Modifier bits the sequence itself implies (rxvt's Ctrl+arrows and
  // Shift+F3-F10 have sequences of their own); 0 = none.
  uint8_t implied_modifiers;
  // The entry of a PcKey::None row, which takes no modifiers; unused
  // (Character 0) in the other rows.
  KeyEntry fixed_entry;
};

// A key string the terminal's entry lists (kdch1, kf5, ...) and the PC key it
// stands for: the decoder looks up what its own table does not know among them.
struct TerminalKeyString {
  std::string bytes;  // what the key sends, ESC first
  PcKey key;
  friend bool operator==(const TerminalKeyString&, const TerminalKeyString&) = default;
};

std::span<const SequenceRow> key_table_rows();

// The row of a sequence, or nullptr when the table has none.
const SequenceRow* key_table_find(SequenceKind kind, uint16_t number, char final_byte);

// The scan code of a PC key held with these modifier bits. Like the PC's own
// keyboard handler, Alt wins over Ctrl and Ctrl over Shift; Shift alone
// gives the plain code for the cursor and editing keys.
uint8_t key_table_scan_code(PcKey key, uint8_t modifiers);

// The Alt scan code of a letter (either case) or digit; nullopt for any
// other byte.
std::optional<uint8_t> key_table_alt_scan_code(uint8_t byte);

}  // namespace platform
