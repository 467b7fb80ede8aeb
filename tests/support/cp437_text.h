// Golden screens in tests are written in UTF-8 with the glyphs they show;
// this turns them into the code page 437 codes the model holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace testing_support {

// Each character of `utf8` as its code page 437 code; '?' for one that code
// page 437 lacks and for each byte of a sequence that is not UTF-8.
inline std::string cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> cp = platform::utf8_next(utf8, i);
    const auto code = cp ? platform::cp437_from_unicode(*cp) : std::nullopt;
    out.push_back(static_cast<char>(code ? *code : '?'));
  }
  return out;
}

}  // namespace testing_support
