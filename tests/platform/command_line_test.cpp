// The command line from the locale: UTF-8 arguments as code page 437 text.
#include "platform/terminal/input/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineDecoding, Utf8ArgumentsBecomeCodePage437Characters) {
  struct Case {
    const char* name;
    std::string argument;
    std::string utf8;      // what a UTF-8 locale makes of it
  };
  for (const Case& c : {
           Case{"accented letters", "\xc3\xa9t\xc3\xa9", "\x82t\x82"},
           Case{"the monochrome switch character", "\xe2\x96\xa0", "\xfe"},
           Case{"frame and Greek glyphs", "\xe2\x94\x80\xce\xb1", "\xc4\xe0"},
           Case{"a character code page 437 lacks", "\xe6\x97\xa5!", "\xa8!"},
           Case{"Cyrillic: not a leading ?, which would ask for help", "\xd0\xbf\xd1\x80\xd0\xb8", "\xa8\xa8\xa8"},
           Case{"a glyph of a control code stays no control", "\xe2\x99\xa5\xe2\x99\xaa", "\xa8\xa8"},
           Case{"bytes that are not UTF-8 are the codes they are", "a\xff\xc3", "a\xff\xc3"},
           Case{"Latin-1 text: not a leading ?, which would ask for help", "\xe9t\xe9", "\xe9t\xe9"},
           Case{"a sequence cut short, then a good one", "\xe2\x94\xc3\xa9", "\xe2\x94\x82"},
           Case{"control bytes stay themselves", "a\x1b\r", "a\x1b\r"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::arguments_to_cp437({c.argument, "x"}, true), (std::vector<std::string>{c.utf8, "x"}));
    EXPECT_EQ(platform::arguments_to_cp437({c.argument}, false), std::vector<std::string>{c.argument})
        << "another character set: bytes as they are";
  }
}

// A line feed inside an argument would be a line end in the box: one blank,
// in any locale. A carriage return is left to end the text.
TEST(CommandLineDecoding, ALineFeedInAnArgumentIsABlank) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "another character set");
    EXPECT_EQ(platform::arguments_to_cp437({"back\nsoon\n", "a\n\nb"}, utf8),
              (std::vector<std::string>{"back soon ", "a  b"}));
    EXPECT_EQ(platform::arguments_to_cp437({"a\r\nb"}, utf8), std::vector<std::string>{"a\r b"});
  }
}

}  // namespace
