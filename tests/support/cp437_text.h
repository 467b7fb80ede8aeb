// Golden screens in tests are written in UTF-8 with the glyphs they show;
// this turns them into the code page 437 codes the model holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace testing_support {

inline std::string cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    auto code = platform::cp437_from_unicode(cp);
    out.push_back(static_cast<char>(code ? *code : '?'));
  }
  return out;
}

}  // namespace testing_support
