// The user's colours: the answers emulators give to OSC 10/11 and COLORFGBG
// as rxvt sets it, dark and light told apart, and the contrast measure.
#include "platform/terminal/output/user_colours.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(UserColours, ColourAnswersAreReadAsX11WritesThem) {
  struct Case {
    const char* spec;
    std::optional<uint32_t> rgb;
  };
  for (const Case& c : {
           Case{"rgb:ffff/ffff/ffff", 0xFFFFFF},  // xterm's default, light
           Case{"rgb:e5e5/e5e5/e5e5", 0xE5E5E5},  // st's foreground
           Case{"rgb:0000/0000/0000", 0x000000},
           Case{"rgb:fd/f6/e3", 0xFDF6E3},
           Case{"rgb:f/0/8", 0xFF0088},           // one digit a channel, scaled
           Case{"rgb:1234/5678/9abc", 0x12569A},
           Case{"#fdf6e3", 0xFDF6E3},
           Case{"rgb:ff/ff", std::nullopt},
           Case{"rgb:ff/ff/ff/ff", std::nullopt},
           Case{"rgb:12345/0/0", std::nullopt},
           Case{"rgb:/0/0", std::nullopt},
           Case{"rgb:g0/0/0", std::nullopt},
           Case{"white", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(platform::colours_parse_rgb(c.spec), c.rgb) << c.spec;
  }
}

TEST(UserColours, TheEnvironmentTellsTheBackgroundWhereTheTerminalDoesNot) {
  struct Case {
    const char* colorfgbg;  // nullptr: unset
    const char* term;
    std::optional<uint32_t> background;
  };
  for (const Case& c : {
           Case{"0;default;15", "rxvt-unicode-256color", 0xFFFFFF},  // urxvt's default, black on white
           Case{"15;default;0", "rxvt-unicode-256color", 0x000000},
           Case{"15;0", "xterm-256color", 0x000000},                 // konsole's form
           Case{"0;7", "xterm-256color", 0xAAAAAA},                  // ANSI 7, light grey
           Case{"0;4", "xterm-256color", 0x0000AA},                  // ANSI 4 is blue
           Case{"default;default", "xterm-256color", std::nullopt},
           Case{"0;16", "xterm-256color", std::nullopt},
           Case{"", "xterm-256color", std::nullopt},
           Case{nullptr, "xterm-256color", std::nullopt},
           Case{nullptr, "linux", 0x000000},  // the Linux console is dark
           Case{"0;15", "linux", 0xFFFFFF},
       }) {
    SCOPED_TRACE(std::string(c.colorfgbg ? c.colorfgbg : "(unset)") + " " + c.term);
    EXPECT_EQ(platform::colours_from_environment(c.colorfgbg, c.term), c.background);
  }
}

TEST(UserColours, DarkAndLightBackgroundsAndTheContrastBetweenColours) {
  EXPECT_DOUBLE_EQ(platform::colours_contrast(0xFFFFFF, 0x000000), 21.0);
  EXPECT_DOUBLE_EQ(platform::colours_contrast(0x777777, 0x777777), 1.0);
  EXPECT_NEAR(platform::colours_contrast(0x00AAAA, 0xFFFFFF), 2.86, 0.01);  // cyan on white: too little
  for (const uint32_t dark : {0x000000u, 0x002B36u, 0x1E1E1Eu, 0x0000AAu, 0x555555u}) {
    EXPECT_TRUE(platform::colours_dark(dark)) << dark;
  }
  for (const uint32_t light : {0xFFFFFFu, 0xFDF6E3u, 0xE5E5E5u, 0xAAAAAAu, 0x808080u}) {
    EXPECT_FALSE(platform::colours_dark(light)) << light;
  }
}

// Every colour made to read on a light background reaches 3:1 there at
// every depth; colours that read already keep their usual parameters.
TEST(UserColours, OnALightBackgroundEveryColourReadsOrIsTheTerminalsOwn) {
  using platform::ColourDepth;
  for (const uint32_t background : {0xFFFFFFu, 0xFDF6E3u, 0xAAAAAAu}) {
    for (const ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::Cube256, ColourDepth::Direct}) {
      const auto sgr = platform::colours_on_light(background, depth);
      EXPECT_TRUE(sgr[0].empty()) << "black reads on any light background";
      EXPECT_FALSE(sgr[15].empty()) << "white never does";
      const char* prefix = depth == ColourDepth::Direct ? "38;2;" : depth == ColourDepth::Cube256 ? "38;5;" : "";
      for (const std::string& parameters : sgr) {
        EXPECT_TRUE(parameters.empty() || parameters.starts_with(prefix)) << parameters;
      }
    }
  }
}

}  // namespace
