#include "platform/terminal/output/user_colours.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/palette.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"

namespace platform {
namespace {

// One channel "h" to "hhhh" scaled to 0-255, as X11 reads it.
std::optional<uint32_t> colours_channel(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  const unsigned top = (1u << (4 * hex.size())) - 1;
  return (value * 255 + top / 2) / top;
}

// "#RRGGBB".
std::optional<uint32_t> colours_parse_hash(std::string_view spec) {
  if (spec.size() != 7) return std::nullopt;
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const std::optional<uint32_t> channel = colours_channel(spec.substr(1 + 2 * static_cast<size_t>(i), 2));
    if (!channel) return std::nullopt;
    rgb = rgb << 8 | *channel;
  }
  return rgb;
}

// x^2.4 for x in (0, 1]: x squared, times the fifth root of that, which
// Newton's method reaches from 1 from above, never passing it. Within a
// few units in the last place of pow's, which would take libm in for this.
double colours_power_2_4(double x) {
  const double square = x * x;
  double root = 1.0;
  for (int step = 0; step < 64; ++step) {
    const double next = (4 * root + square / (root * root * root * root)) / 5;
    if (next >= root) break;
    root = next;
  }
  return square * root;
}

// A channel 0-255 in linear light.
double colours_linear(uint32_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : colours_power_2_4((c + 0.055) / 1.055);
}

// The whole number nearest to a value that is not negative, halves away
// from zero, as lround has it. The value less its whole part is exact.
uint32_t colours_round(double value) {
  const auto whole = static_cast<uint32_t>(value);
  return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

double colours_luminance(uint32_t rgb) {
  return 0.2126 * colours_linear(rgb >> 16 & 0xFF) + 0.7152 * colours_linear(rgb >> 8 & 0xFF) +
         0.0722 * colours_linear(rgb & 0xFF);
}

uint32_t colours_scaled(uint32_t rgb, double factor) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    out = out << 8 | colours_round((rgb >> shift & 0xFF) * factor);
  }
  return out;
}

// The colour made darker, keeping its hue, until it reads well on `background`.
uint32_t colours_darkened(uint32_t rgb, uint32_t background) {
  double factor = 1.0;
  while (factor > 0 && colours_contrast(colours_scaled(rgb, factor), background) < kAimedContrast) factor -= 0.02;
  return colours_scaled(rgb, std::max(factor, 0.0));
}

// The RGB of a colour of the 6 x 6 x 6 cube, indices 16-231.
uint32_t colours_cube_rgb(int index) {
  const int cube = index - 16;
  const auto level = [](int step) { return static_cast<uint32_t>(step == 0 ? 0 : 55 + 40 * step); };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

int colours_distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    sum += d * d;
  }
  return sum;
}

// The 16 colours as common terminals show them by default, in PC order:
// xterm's and VTE's (GNOME Terminal, xfce4-terminal). A colour sent as one of
// the 16 (SGR 30-37, 90-97) shows in the terminal's own palette, which is
// not the standard one: xterm's yellow (colour 6 here) is #CDCD00, not brown.
constexpr uint32_t kCommonPalettes[][16] = {
    {0x000000, 0x0000EE, 0x00CD00, 0x00CDCD, 0xCD0000, 0xCD00CD, 0xCDCD00, 0xE5E5E5, 0x7F7F7F, 0x5C5CFF, 0x00FF00,
     0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
    {0x000000, 0x3465A4, 0x4E9A06, 0x06989A, 0xCC0000, 0x75507B, 0xC4A000, 0xD3D7CF, 0x555753, 0x729FCF, 0x8AE234,
     0x34E2E2, 0xEF2929, 0xAD7FA8, 0xFCE94F, 0xEEEEEC},
};

// The contrast one of the 16 colours is sure to have on `background`: the
// least of the standard palette's and the common terminals' own.
double colours_indexed_contrast(int colour, uint32_t background) {
  double least = colours_contrast(kPalette[colour], background);
  for (const auto& palette : kCommonPalettes) least = std::min(least, colours_contrast(palette[colour], background));
  return least;
}

// A colour the terminal can be asked for: its RGB, the contrast it is sure
// to have on the background, and its SGR parameters.
struct Candidate {
  uint32_t rgb;
  double contrast;
  std::string sgr;
};

// What a depth of fewer than 2^24 colours offers: the 16 palette colours
// (normal and aixterm bright codes), or the 6 x 6 x 6 cube of 256-colour
// terminals. The grey ramp after the cube is left out: emulators agree on
// the cube's six levels but not on those greys (libvterm's differ from xterm's).
std::vector<Candidate> colours_candidates(ColourDepth depth, uint32_t background) {
  std::vector<Candidate> candidates;
  if (depth == ColourDepth::Sixteen) {
    for (int colour = 0; colour < 16; ++colour) {
      const int ansi = colour_swap_order(colour & 7);
      candidates.push_back({kPalette[colour], colours_indexed_contrast(colour, background),
                            std::to_string(colour >= 8 ? 90 + ansi : 30 + ansi)});
    }
    return candidates;
  }
  for (int index = 16; index < 232; ++index) {
    const uint32_t rgb = colours_cube_rgb(index);
    candidates.push_back({rgb, colours_contrast(rgb, background), "38;5;" + std::to_string(index)});
  }
  return candidates;
}

// Each colour that does not read on `background` gets the candidate nearest
// to it made darker that does; the bright colours each a different one, so
// that a page's colours stay told apart; the terminal's own foreground where
// none is left.
void colours_assign(uint32_t background, const std::vector<Candidate>& candidates, std::array<std::string, 16>& sgr) {
  constexpr int kOrder[] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  std::vector<bool> taken(candidates.size());
  for (int colour : kOrder) {
    // Kept, it goes out as one of the 16 and shows in the terminal's palette.
    if (colours_indexed_contrast(colour, background) >= kLeastContrast) continue;
    const uint32_t darker = colours_darkened(kPalette[colour], background);
    const bool bright = colour > 8;
    size_t best = candidates.size();
    int best_distance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < candidates.size(); ++i) {
      if ((bright && taken[i]) || candidates[i].contrast < kLeastContrast) continue;
      const int distance = colours_distance(candidates[i].rgb, darker);
      if (distance < best_distance) best = i, best_distance = distance;
    }
    sgr[static_cast<size_t>(colour)] = best == candidates.size() ? "39" : candidates[best].sgr;
    if (best < candidates.size() && bright) taken[best] = true;
  }
}

}  // namespace

std::optional<uint32_t> colours_parse_rgb(std::string_view spec) {
  if (spec.starts_with('#')) return colours_parse_hash(spec);
  if (!spec.starts_with("rgb:")) return std::nullopt;
  spec.remove_prefix(4);
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t slash = spec.find('/');
    if ((i < 2) == (slash == std::string_view::npos)) return std::nullopt;
    const std::optional<uint32_t> channel = colours_channel(spec.substr(0, slash));
    if (!channel) return std::nullopt;
    rgb = rgb << 8 | *channel;
    spec.remove_prefix(slash == std::string_view::npos ? spec.size() : slash + 1);
  }
  return rgb;
}

std::optional<uint32_t> colours_from_colorfgbg(std::string_view value) {
  const size_t semicolon = value.rfind(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view last = value.substr(semicolon + 1);
  int colour = -1;
  const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), colour);
  if (error != std::errc{} || end != last.data() + last.size() || colour < 0 || colour > 15) return std::nullopt;
  return kPalette[colour_swap_order(colour)];
}

std::optional<uint32_t> colours_from_environment(const char* colorfgbg, std::string_view term) {
  if (colorfgbg != nullptr) {
    if (const std::optional<uint32_t> background = colours_from_colorfgbg(colorfgbg)) return background;
  }
  if (term_is_linux_console(term)) return kPalette[0];
  return std::nullopt;
}

std::string colours_sgr_direct(uint32_t rgb, bool background) {
  std::string params(background ? "48;2;" : "38;2;");
  params.append(std::to_string(rgb >> 16 & 0xFF)).append(";").append(std::to_string(rgb >> 8 & 0xFF));
  params.append(";").append(std::to_string(rgb & 0xFF));
  return params;
}

bool colours_dark(uint32_t rgb) { return colours_contrast(rgb, 0xFFFFFF) > colours_contrast(rgb, 0x000000); }

double colours_contrast(uint32_t a, uint32_t b) {
  const double la = colours_luminance(a), lb = colours_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::array<std::string, 16> colours_on_light(uint32_t background, ColourDepth depth) {
  std::array<std::string, 16> sgr;
  if (depth != ColourDepth::Direct) {
    colours_assign(background, colours_candidates(depth, background), sgr);
    return sgr;
  }
  for (int colour = 0; colour < 16; ++colour) {
    if (colours_contrast(kPalette[colour], background) >= kLeastContrast) continue;
    sgr[static_cast<size_t>(colour)] = colours_sgr_direct(colours_darkened(kPalette[colour], background), false);
  }
  return sgr;
}

}  // namespace platform
