// Feeds what the user's terminal and environment hand over to the parsers
// that read them: colour answers (OSC 10/11), COLORFGBG, and a title read
// back from tmux; checks what they promise: a colour is 24 bits, the title
// written again holds no control (no byte below 0x20, no DEL, no C1) and is
// one OSC 2 string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/cp437.h"
#include "platform/terminal/output/user_colours.h"
#include "platform/terminal/output/window_title.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzing::fuzz_check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<uint32_t> rgb = platform::colours_parse_rgb(text)) fuzz_check(*rgb <= 0xFFFFFF);
  const std::string colorfgbg(text);
  if (const std::optional<uint32_t> rgb = platform::colours_from_environment(colorfgbg.c_str(), "xterm")) {
    fuzz_check(*rgb <= 0xFFFFFF);
  }
  const std::string title = platform::title_give_back(platform::TitleWay::Rewrite, text);
  fuzz_check(title.starts_with("\x1b]2;") && title.ends_with("\x1b\\"));
  const std::string_view inside = std::string_view(title).substr(4, title.size() - 6);
  fuzz_check(platform::utf8_valid(inside));
  for (size_t position = 0; position < inside.size();) {
    const std::optional<char32_t> code_point = platform::utf8_next(inside, position);
    fuzz_check(code_point && !platform::code_point_is_control(*code_point));
  }
  return 0;
}
