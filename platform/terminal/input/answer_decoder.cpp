#include "platform/terminal/input/answer_decoder.h"

#include <string_view>

// Only an ESC starts holding: every other byte in the ground state passes at
// once, so typing is never delayed. After the ESC, `[`, `P` and `]` may begin
// an answer; the bytes are held up to the answer's end and given up (passed
// on whole, in order) as soon as they cannot be one, or when the burst they
// came in is over. The key decoder then reads them as it always would.
namespace platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr int kMaxNumber = 99999;

// The numbers of a CSI answer's parameter bytes (digits and ';', after the
// private marker if any); nullopt when they hold anything else.
std::optional<std::vector<int>> numbers_parse(std::string_view bytes) {
  std::vector<int> numbers{0};
  for (char c : bytes) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& number = numbers.back();
      if (number > kMaxNumber / 10) return std::nullopt;
      number = number * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

}  // namespace

AnswerDecoder::Result AnswerDecoder::feed(uint8_t byte, int64_t now_ns, bool first_row_cursor) {
  if (state_ != State::Ground && now_ns > newest_ns_ + kGapLimitNs) {
    // The held bytes go first, then this byte from the ground state.
    Result held = expire();
    Result next = step(byte, first_row_cursor);
    held.passed += next.passed;
    held.answer = std::move(next.answer);
    if (!next.passed.empty()) held.passed_ns = now_ns;
    newest_ns_ = now_ns;
    return held;
  }
  newest_ns_ = now_ns;
  return step(byte, first_row_cursor);
}

std::optional<int64_t> AnswerDecoder::deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return newest_ns_ + kGapLimitNs;
}

AnswerDecoder::Result AnswerDecoder::expire() { return pass_held(""); }

AnswerDecoder::Result AnswerDecoder::step(uint8_t byte, bool first_row_cursor) {
  switch (state_) {
    case State::Ground:
      if (byte != kEsc) return Result{std::nullopt, std::string(1, static_cast<char>(byte)), newest_ns_};
      state_ = State::Escape;
      held_.assign(1, static_cast<char>(byte));
      return {};
    case State::Escape: return step_escape(byte);
    case State::Csi: return step_csi(byte, first_row_cursor);
    case State::String:
    case State::StringEscape: return step_string(byte);
  }
  return {};
}

// The byte after ESC: CSI, DCS and OSC may be answers; an ESC starts anew.
AnswerDecoder::Result AnswerDecoder::step_escape(uint8_t byte) {
  switch (byte) {
    case '[': state_ = State::Csi; break;
    case 'P': state_ = State::String, string_kind_ = AnswerKind::ControlString; break;
    case ']': state_ = State::String, string_kind_ = AnswerKind::OperatingSystem; break;
    case kEsc: {
      Result first = pass_held("");
      state_ = State::Escape;
      held_.assign(1, static_cast<char>(byte));
      return first;
    }
    default: return pass_held(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  }
  held_ += static_cast<char>(byte);
  return {};
}

// Inside ESC [: parameter bytes, then the final byte. Intermediate bytes,
// controls and high bytes belong to no answer of ours.
AnswerDecoder::Result AnswerDecoder::step_csi(uint8_t byte, bool first_row_cursor) {
  const char c = static_cast<char>(byte);
  if (byte >= 0x40 && byte <= 0x7E) return csi_finish(c, first_row_cursor);
  if (byte < 0x30 || byte > 0x3F || held_.size() >= kMaxAnswerBytes) return pass_held(std::string_view(&c, 1));
  held_ += c;
  return {};
}

// A whole CSI sequence: a cursor report, or device attributes of either
// kind; anything else is passed on.
AnswerDecoder::Result AnswerDecoder::csi_finish(char final_byte, bool first_row_cursor) {
  std::string_view parameters = std::string_view(held_).substr(2);
  char marker = '\0';
  if (!parameters.empty() && (parameters.front() == '?' || parameters.front() == '>')) {
    marker = parameters.front();
    parameters.remove_prefix(1);
  }
  const std::optional<std::vector<int>> numbers = numbers_parse(parameters);
  std::optional<AnswerKind> kind;
  if (numbers && final_byte == 'R' && marker == '\0' && numbers->size() == 2 && !parameters.empty()) {
    if ((*numbers)[0] != 1 || first_row_cursor) kind = AnswerKind::CursorPosition;
  } else if (numbers && final_byte == 'c' && marker == '?') {
    kind = AnswerKind::PrimaryAttributes;
  } else if (numbers && final_byte == 'c' && marker == '>') {
    kind = AnswerKind::SecondaryAttributes;
  }
  if (!kind) return pass_held(std::string_view(&final_byte, 1));
  Result result = answer(*kind);
  result.answer->numbers = *numbers;
  return result;
}

// Inside a DCS or OSC string: printable bytes up to ST (ESC \), or BEL for
// an OSC. A string of ours holds only printable ASCII.
AnswerDecoder::Result AnswerDecoder::step_string(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (state_ == State::StringEscape) {
    if (byte != '\\') return pass_held(std::string_view(&c, 1));
    held_ += c;
    return answer(string_kind_);
  }
  if (byte == kEsc) {
    state_ = State::StringEscape;
    held_ += c;
    return {};
  }
  if (byte == kBel && string_kind_ == AnswerKind::OperatingSystem) {
    held_ += "\x1b\\";  // taken as if ended by ST, so one rule cuts the text
    return answer(string_kind_);
  }
  if (byte < 0x20 || byte > 0x7E || held_.size() >= kMaxAnswerBytes) return pass_held(std::string_view(&c, 1));
  held_ += c;
  return {};
}

// The bytes held and `also` go on to the key decoder.
AnswerDecoder::Result AnswerDecoder::pass_held(std::string_view also) {
  Result result;
  result.passed = std::move(held_);
  result.passed += also;
  result.passed_ns = newest_ns_;
  held_.clear();
  state_ = State::Ground;
  return result;
}

// The answer the held bytes make: a string's text without its introducer
// and terminator; a CSI answer's numbers are the caller's.
AnswerDecoder::Result AnswerDecoder::answer(AnswerKind kind) {
  Result result;
  result.answer = TerminalAnswer{kind, {}, {}};
  if (kind == AnswerKind::ControlString || kind == AnswerKind::OperatingSystem) {
    result.answer->text = held_.substr(2, held_.size() - 4);
  }
  held_.clear();
  state_ = State::Ground;
  return result;
}

}  // namespace platform
