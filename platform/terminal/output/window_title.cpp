#include "platform/terminal/output/window_title.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// OSC 2 ended by ST: BEL would ring where a terminal does not know OSC 2.
constexpr std::string_view kSetTitle = "\x1b]2;";
constexpr std::string_view kStringEnd = "\x1b\\";
constexpr std::string_view kPushTitle = "\x1b[22;0t";
constexpr std::string_view kPopTitle = "\x1b[23;0t";

// Text read back from outside, kept as UTF-8 without a control (C0, DEL,
// or a C1 in its UTF-8 form), which could end the title's string early or act.
std::string title_without_controls(std::string_view text) {
  std::string out;
  for (size_t position = 0; position < text.size();) {
    const size_t start = position;
    const std::optional<char32_t> code_point = utf8_next(text, position);
    if (!code_point || code_point_is_control(*code_point)) continue;
    out.append(text.substr(start, position - start));
  }
  return out;
}

}  // namespace

TitleWay title_way_of(std::string_view version) {
  return version.starts_with("XTerm(") || version.starts_with("kitty(") ? TitleWay::Stack : TitleWay::Untouched;
}

std::string title_set(std::span<const uint8_t> text, bool utf8, TitleWay way) {
  if (way == TitleWay::Untouched) return {};
  std::string out(way == TitleWay::Stack ? kPushTitle : "");
  out += kSetTitle;
  for (const uint8_t code : text) {
    const char32_t glyph = utf8 ? cp437_to_unicode(code) : static_cast<unsigned char>(cp437_to_ascii(code));
    if (code_point_is_control(glyph)) {
      out += '?';
    } else if (utf8) {
      utf8_append(glyph, out);
    } else {
      out += static_cast<char>(glyph);
    }
  }
  out += kStringEnd;
  return out;
}

std::string title_give_back(TitleWay way, std::string_view user_title) {
  switch (way) {
    case TitleWay::Untouched: return {};
    case TitleWay::Stack: return std::string(kPopTitle);
    case TitleWay::Rewrite: return std::string(kSetTitle) + title_without_controls(user_title) + std::string(kStringEnd);
  }
  return {};
}

}  // namespace platform
