// The standard 16-colour text palette, shared by what draws colours on a
// terminal and what reads a terminal's colours back.
#pragma once

#include <cstdint>

namespace platform {

// Colours 0-15 (black, blue, green, cyan, red, magenta, brown, light grey,
// then their bright twins) as 0xRRGGBB.
inline constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A PC colour number (blue 1, red 4) in ANSI order (red 1, blue 4) and back:
// the low three bits reversed, the bright bit kept.
constexpr int colour_swap_order(int colour) {
  return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

}  // namespace platform
