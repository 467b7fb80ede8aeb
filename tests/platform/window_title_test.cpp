// The window title's bytes: the message's glyphs and never a control, the
// user's title given back by the stack or written again without controls.
#include "platform/terminal/output/window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TitleWay;

std::vector<uint8_t> codes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(WindowTitle, TheMessageGoesUpAsItsGlyphsAndNeverAsAControl) {
  struct Case {
    const char* name;
    std::string text;  // code page 437
    bool utf8;
    TitleWay way;
    std::string bytes;
  };
  const Case cases[] = {
      {"pushed on the stack", "BACK IN FIVE", true, TitleWay::Stack, "\x1b[22;0t\x1b]2;BACK IN FIVE\x1b\\"},
      {"written over a title read back", "AWAY", true, TitleWay::Rewrite, "\x1b]2;AWAY\x1b\\"},
      {"glyphs as UTF-8", "\x82t\x82 \x1b\x07", true, TitleWay::Rewrite, "\x1b]2;\xc3\xa9t\xc3\xa9 \xe2\x86\x90\xe2\x80\xa2\x1b\\"},
      {"the nearest ASCII without UTF-8", "\x82t\x82", false, TitleWay::Rewrite, "\x1b]2;ete\x1b\\"},
      {"no way back: nothing", "AWAY", true, TitleWay::Untouched, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = platform::title_set(codes(c.text), c.utf8, c.way);
    EXPECT_EQ(bytes, c.bytes);
    // Between the introducer and ST nothing is a control.
    for (size_t i = 0; bytes.size() > 4 && i < bytes.size() - 2; ++i) {
      if (i < bytes.find("]2;") + 3) continue;
      EXPECT_GE(static_cast<unsigned char>(bytes[i]), 0x20u) << i;
    }
  }
}

TEST(WindowTitle, TheUsersTitleComesBackByTheStackOrWrittenAgainWithoutControls) {
  EXPECT_EQ(platform::title_give_back(TitleWay::Stack, "ignored"), "\x1b[23;0t");
  EXPECT_EQ(platform::title_give_back(TitleWay::Untouched, "x"), "");
  EXPECT_EQ(platform::title_give_back(TitleWay::Rewrite, "vim ~/notes \xe2\x80\x94 caf\xc3\xa9"),
            "\x1b]2;vim ~/notes \xe2\x80\x94 caf\xc3\xa9\x1b\\");
  // ESC, BEL, a C1 ST in UTF-8 and a byte that is no UTF-8 would end the string early or act.
  EXPECT_EQ(platform::title_give_back(TitleWay::Rewrite, "a\x1b\\b\x07" "c\xc2\x9c" "d\xff" "e"), "\x1b]2;a\\bcde\x1b\\");
  EXPECT_EQ(platform::title_give_back(TitleWay::Rewrite, ""), "\x1b]2;\x1b\\");
}

// Only the terminals whose title stack was tried get the stack; the others
// (rxvt-unicode, st, anything that does not say) keep their title untouched.
TEST(WindowTitle, TheStackIsUsedWhereTheTerminalSaysItIsXtermOrKitty) {
  EXPECT_EQ(platform::title_way_of("XTerm(379)"), TitleWay::Stack);
  EXPECT_EQ(platform::title_way_of("kitty(0.26.5)"), TitleWay::Stack);
  for (const char* other : {"", "tmux 3.3a", "xterm", "XTerm", "WezTerm 20230712"}) {
    EXPECT_EQ(platform::title_way_of(other), TitleWay::Untouched) << other;
  }
}

}  // namespace
