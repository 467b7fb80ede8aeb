// The terminal's own colours as the user has them (the answers to OSC 10 and
// 11, COLORFGBG), and the colours a page left on the normal screen is drawn
// in there, so that every glyph reads on the user's background.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The contrast (WCAG) every glyph on the user's background gets at least,
// and the one a colour made darker aims at (that of body text), so that it
// does not stop at the palest colour that passes.
inline constexpr double kLeastContrast = 3.0;
inline constexpr double kAimedContrast = 4.5;

// An OSC colour answer's colour ("rgb:R/G/B" with 1 to 4 hex digits a
// channel, as X11 writes it, or "#RRGGBB"): 0xRRGGBB, nullopt for anything else.
std::optional<uint32_t> colours_parse_rgb(std::string_view spec);
// The background COLORFGBG names ("fg;bg" or "fg;xpm;bg", a colour number in
// ANSI order, as rxvt and konsole set it) as 0xRRGGBB of the standard
// palette; nullopt where it names none ("default", empty, out of range).
std::optional<uint32_t> colours_from_colorfgbg(std::string_view value);
// The user's background as the environment tells it where the terminal
// does not answer: COLORFGBG (rxvt, konsole), else black on the Linux console
// (TERM linux); nullopt: not known.
std::optional<uint32_t> colours_from_environment(const char* colorfgbg, std::string_view term);
// True where white text reads better on `rgb` than black text: a dark
// background, on which the page is drawn as it is.
bool colours_dark(uint32_t rgb);
// The WCAG contrast ratio of two colours, 1 to 21.
double colours_contrast(uint32_t a, uint32_t b);

// The SGR parameters that select `rgb` (0xRRGGBB) as 24-bit colour:
// "38;2;R;G;B", or "48;2;R;G;B" for a background.
std::string colours_sgr_direct(uint32_t rgb, bool background);

// How finely the terminal shows colours.
enum class ColourDepth : uint8_t { Sixteen, Cube256, Direct };

// The SGR parameters for colours 0-15 as glyphs on the light background
// `background`: empty for a colour that reads there as it is; else the
// colour made darker, keeping its hue, until it does (24-bit), or the
// nearest colour the terminal offers that does (the 256-colour cube, or the
// 16 colours; the bright ones each a different one, so that the page's
// colours stay told apart), or the terminal's own foreground where none is left.
std::array<std::string, 16> colours_on_light(uint32_t background, ColourDepth depth);

}  // namespace platform
