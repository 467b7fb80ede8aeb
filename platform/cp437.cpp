#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// Glyphs of codes 0-31, 127 and 128-255; 32-126 are ASCII.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;  // code 127
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes that keyboards and input methods produce for the same glyph.
constexpr std::array<std::pair<char32_t, uint8_t>, 5> kAliases = {{
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x2205, 0xED},  // empty set for phi
    {0x220A, 0xEE},  // small element-of for epsilon
}};

// Nearest printable ASCII of codes 0-31 and 128-255 (127, the house, is '^').
constexpr char kLowAscii[] = " oO****.#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--%%!<>" ":##|+++++++|++++"
    "++++-++++++++=++" "+++++++++++#####" "aBGpSsutFOOd8fen" "=+><()/~o..vn2# ";
static_assert(sizeof(kLowAscii) == 32 + 1 && sizeof(kHighAscii) == 128 + 1);

// DEC line-drawing bytes of the frame pieces 179-218, by shape: j k l m are
// the corners, t u v w the tees, n the cross, q and x the lines.
constexpr char kFrameLineDrawing[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(sizeof(kFrameLineDrawing) == 218 - 179 + 1 + 1);
constexpr char kCheckerboard = 'a';

struct ReverseEntry {
  char32_t code_point;
  uint8_t code;
};

// Sorted reverse table of the non-ASCII glyphs, built once.
const std::array<ReverseEntry, 31 + 1 + 128 + kAliases.size()>& reverse_table() {
  static const auto table = [] {
    std::array<ReverseEntry, 31 + 1 + 128 + kAliases.size()> t{};
    size_t n = 0;
    // Code 0 shows as a blank, but a typed blank must give 32: it is left out.
    for (int c = 1; c < 32; ++c) t[n++] = {kLowGlyphs[c], static_cast<uint8_t>(c)};
    t[n++] = {kHouse, 127};
    for (int c = 0; c < 128; ++c) t[n++] = {kHighGlyphs[c], static_cast<uint8_t>(128 + c)};
    for (const auto& [cp, code] : kAliases) t[n++] = {cp, code};
    std::sort(t.begin(), t.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
  if (code < 32) return kLowGlyphs[code];
  if (code < 127) return code;
  if (code == 127) return kHouse;
  return kHighGlyphs[code - 128];
}

std::optional<uint8_t> cp437_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  const auto& table = reverse_table();
  auto it = std::lower_bound(table.begin(), table.end(), code_point,
                             [](const ReverseEntry& e, char32_t cp) { return e.code_point < cp; });
  if (it != table.end() && it->code_point == code_point) return it->code;
  return std::nullopt;
}

std::optional<uint8_t> cp437_from_text_character(char32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F) return static_cast<uint8_t>(code_point);
  const std::optional<uint8_t> code = cp437_from_unicode(code_point);
  if (!code || *code < 0x20) return std::nullopt;
  return code;
}

std::optional<Utf8Partial> utf8_lead(uint8_t lead) {
  Utf8Partial partial;
  if (lead >= 0xC2 && lead <= 0xDF) {
    partial.remaining = 1, partial.code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    partial.remaining = 2, partial.code_point = lead & 0x0F;
    if (lead == 0xE0) partial.next_low = 0xA0;   // below: overlong
    if (lead == 0xED) partial.next_high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    partial.remaining = 3, partial.code_point = lead & 0x07;
    if (lead == 0xF0) partial.next_low = 0x90;   // below: overlong
    if (lead == 0xF4) partial.next_high = 0x8F;  // above: past U+10FFFF
  } else {
    return std::nullopt;
  }
  return partial;
}

bool utf8_continue(Utf8Partial& partial, uint8_t byte) {
  if (partial.remaining == 0 || byte < partial.next_low || byte > partial.next_high) return false;
  partial.code_point = (partial.code_point << 6) | (byte & 0x3F);
  partial.next_low = 0x80;
  partial.next_high = 0xBF;
  --partial.remaining;
  return true;
}

std::optional<char32_t> utf8_next(std::string_view text, size_t& position) {
  const uint8_t lead = static_cast<uint8_t>(text[position++]);
  if (lead < 0x80) return lead;
  std::optional<Utf8Partial> partial = utf8_lead(lead);
  if (!partial) return std::nullopt;
  size_t next = position;
  while (partial->remaining > 0) {
    if (next >= text.size() || !utf8_continue(*partial, static_cast<uint8_t>(text[next]))) return std::nullopt;
    ++next;
  }
  position = next;
  return partial->code_point;
}

bool utf8_valid(std::string_view text) {
  for (size_t position = 0; position < text.size();) {
    if (!utf8_next(text, position)) return false;
  }
  return true;
}

std::string cp437_from_utf8_text(std::string_view utf8, char missing) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t position = 0; position < utf8.size();) {
    const size_t start = position;
    const std::optional<char32_t> code_point = utf8_next(utf8, position);
    // A byte that does not decode (Latin-1 text, say) is the code page 437
    // code it is, as in any other locale; it moved the position by one.
    if (!code_point) {
      out.push_back(utf8[start]);
      continue;
    }
    const std::optional<uint8_t> code = cp437_from_text_character(*code_point);
    out.push_back(code ? static_cast<char>(*code) : missing);
  }
  return out;
}

char cp437_to_ascii(uint8_t code) {
  if (code < 32) return kLowAscii[code];
  if (code < 127) return static_cast<char>(code);
  if (code == 127) return '^';
  return kHighAscii[code - 128];
}

std::optional<char> cp437_to_line_drawing(uint8_t code) {
  if (code >= 176 && code <= 178) return kCheckerboard;
  if (code >= 179 && code <= 218) return kFrameLineDrawing[code - 179];
  if (code >= 220 && code <= 223) return kCheckerboard;
  return std::nullopt;
}

}  // namespace platform
