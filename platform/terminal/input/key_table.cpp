#include "platform/terminal/input/key_table.h"

#include <array>
#include <string_view>

namespace platform {
namespace {

// The scan codes of one PC key: plain, with Shift, with Ctrl, with Alt.
struct PcKeyCodes {
  uint8_t plain, shift, ctrl, alt;
};

// Indexed by PcKey. Shift with a cursor or editing key gives its plain code,
// as on the PC.
constexpr std::array<PcKeyCodes, static_cast<size_t>(PcKey::None)> kPcKeyCodes = {{
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
}};

using K = SequenceKind;
using P = PcKey;
constexpr uint8_t kNone = 0;
constexpr uint8_t kShift = kModifierShift;
constexpr uint8_t kCtrl = kModifierCtrl;

// A row for a PC key.
constexpr SequenceRow row_key(K kind, uint16_t number, char final_byte, P key,
                              uint8_t implied = kNone) {
  return {kind, number, final_byte, key, implied, KeyEntry{}};
}

// A row for a keypad key in application mode, which types a character.
constexpr SequenceRow row_keypad(char final_byte, char typed) {
  return {K::Ss3, 0, final_byte, P::None, kNone,
          KeyEntry{KeyKind::Character, static_cast<uint8_t>(typed)}};
}

constexpr SequenceRow kSequenceRows[] = {
    // xterm F1-F4, and the cursor keys in application mode.
    row_key(K::Ss3, 0, 'P', P::F1), row_key(K::Ss3, 0, 'Q', P::F2),
    row_key(K::Ss3, 0, 'R', P::F3), row_key(K::Ss3, 0, 'S', P::F4),
    row_key(K::Ss3, 0, 'H', P::Home), row_key(K::Ss3, 0, 'F', P::End),
    row_key(K::Ss3, 0, 'A', P::Up), row_key(K::Ss3, 0, 'B', P::Down),
    row_key(K::Ss3, 0, 'C', P::Right), row_key(K::Ss3, 0, 'D', P::Left),
    // rxvt sends Ctrl+arrows as SS3 with a lower-case letter.
    row_key(K::Ss3, 0, 'a', P::Up, kCtrl), row_key(K::Ss3, 0, 'b', P::Down, kCtrl),
    row_key(K::Ss3, 0, 'c', P::Right, kCtrl), row_key(K::Ss3, 0, 'd', P::Left, kCtrl),
    // The keypad in application mode: the characters its keys show.
    row_keypad('M', '\r'), row_keypad('X', '='), row_keypad('j', '*'),
    row_keypad('k', '+'), row_keypad('l', ','), row_keypad('m', '-'),
    row_keypad('n', '.'), row_keypad('o', '/'), row_keypad('p', '0'),
    row_keypad('q', '1'), row_keypad('r', '2'), row_keypad('s', '3'),
    row_keypad('t', '4'), row_keypad('u', '5'), row_keypad('v', '6'),
    row_keypad('w', '7'), row_keypad('x', '8'), row_keypad('y', '9'),
    // Cursor keys in normal mode; rxvt's Shift+arrows use lower case.
    row_key(K::Csi, 0, 'A', P::Up), row_key(K::Csi, 0, 'B', P::Down),
    row_key(K::Csi, 0, 'C', P::Right), row_key(K::Csi, 0, 'D', P::Left),
    row_key(K::Csi, 0, 'H', P::Home), row_key(K::Csi, 0, 'F', P::End),
    row_key(K::Csi, 0, 'a', P::Up, kShift), row_key(K::Csi, 0, 'b', P::Down, kShift),
    row_key(K::Csi, 0, 'c', P::Right, kShift), row_key(K::Csi, 0, 'd', P::Left, kShift),
    {K::Csi, 0, 'Z', P::None, kNone, KeyEntry{KeyKind::Extended, 0x0F}},  // Shift+Tab
    // The editing keys: 1 and 4 from the Linux console, screen and tmux,
    // 7 and 8 from rxvt.
    row_key(K::Csi, 1, '~', P::Home), row_key(K::Csi, 2, '~', P::Ins),
    row_key(K::Csi, 3, '~', P::Del), row_key(K::Csi, 4, '~', P::End),
    row_key(K::Csi, 5, '~', P::PgUp), row_key(K::Csi, 6, '~', P::PgDn),
    row_key(K::Csi, 7, '~', P::Home), row_key(K::Csi, 8, '~', P::End),
    // Function keys: 11-14 are rxvt's F1-F4; the gaps at 16 and 22 are the
    // VT220's.
    row_key(K::Csi, 11, '~', P::F1), row_key(K::Csi, 12, '~', P::F2),
    row_key(K::Csi, 13, '~', P::F3), row_key(K::Csi, 14, '~', P::F4),
    row_key(K::Csi, 15, '~', P::F5), row_key(K::Csi, 17, '~', P::F6),
    row_key(K::Csi, 18, '~', P::F7), row_key(K::Csi, 19, '~', P::F8),
    row_key(K::Csi, 20, '~', P::F9), row_key(K::Csi, 21, '~', P::F10),
    row_key(K::Csi, 23, '~', P::F11), row_key(K::Csi, 24, '~', P::F12),
    // rxvt and the Linux console send Shift+F3 to Shift+F10 as the VT220's
    // F13 to F20 (their Shift+F1 and Shift+F2 are F11 and F12 above).
    row_key(K::Csi, 25, '~', P::F3, kShift), row_key(K::Csi, 26, '~', P::F4, kShift),
    row_key(K::Csi, 28, '~', P::F5, kShift), row_key(K::Csi, 29, '~', P::F6, kShift),
    row_key(K::Csi, 31, '~', P::F7, kShift), row_key(K::Csi, 32, '~', P::F8, kShift),
    row_key(K::Csi, 33, '~', P::F9, kShift), row_key(K::Csi, 34, '~', P::F10, kShift),
    // The Linux console's F1-F5.
    row_key(K::LinuxFunction, 0, 'A', P::F1), row_key(K::LinuxFunction, 0, 'B', P::F2),
    row_key(K::LinuxFunction, 0, 'C', P::F3), row_key(K::LinuxFunction, 0, 'D', P::F4),
    row_key(K::LinuxFunction, 0, 'E', P::F5),
};

// The PC keyboard's rows of letters and the digit row, left to right, with
// the Alt scan code of the first key of each.
struct AltRow {
  std::string_view keys;
  uint8_t first_scan_code;
};
constexpr AltRow kAltRows[] = {
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"1234567890", 0x78}};

}  // namespace

std::span<const SequenceRow> key_table_rows() { return kSequenceRows; }

const SequenceRow* key_table_find(SequenceKind kind, uint16_t number, char final_byte) {
  for (const SequenceRow& row : kSequenceRows) {
    if (row.kind == kind && row.number == number && row.final_byte == final_byte) return &row;
  }
  return nullptr;
}

uint8_t key_table_scan_code(PcKey key, uint8_t modifiers) {
  const PcKeyCodes& codes = kPcKeyCodes[static_cast<size_t>(key)];
  if (modifiers & (kModifierAlt | kModifierMeta)) return codes.alt;
  if (modifiers & kModifierCtrl) return codes.ctrl;
  if (modifiers & kModifierShift) return codes.shift;
  return codes.plain;
}

std::optional<uint8_t> key_table_alt_scan_code(uint8_t byte) {
  const char upper = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A')
                                                  : static_cast<char>(byte);
  for (const AltRow& row : kAltRows) {
    const size_t at = row.keys.find(upper);
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.first_scan_code + at);
  }
  return std::nullopt;
}

}  // namespace platform
