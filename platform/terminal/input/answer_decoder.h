// The terminal's answers to the program's queries, told apart from keys.
// While answers may still come, the input bytes pass through this decoder
// before the key decoder: fed one byte at a time with the time it was read,
// it holds back the bytes that may be the start of an answer and returns an
// outcome instead of blocking: a whole answer, or bytes that are no answer
// and go on to the key decoder, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class AnswerKind : uint8_t {
  CursorPosition,       // CSI row ; column R (CPR)
  PrimaryAttributes,    // CSI ? ... c (DA1)
  SecondaryAttributes,  // CSI > ... c (DA2)
  ControlString,        // DCS ... ST: XTVERSION ">|name version", DECRQSS "1$r..."
  OperatingSystem,      // OSC ... BEL or ST: a colour, "11;rgb:ffff/ffff/ffff"
};

struct TerminalAnswer {
  AnswerKind kind = AnswerKind::CursorPosition;
  std::vector<int> numbers;  // CSI answers: the parameters in order, an empty one 0, each at most 99999
  std::string text;          // DCS and OSC answers: the bytes between introducer and terminator
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

class AnswerDecoder {
 public:
  // The bytes of one answer come in one burst: a longer gap means the
  // bytes held were typed (an Esc, then more keys).
  static constexpr int64_t kGapLimitNs = 50'000'000;
  // No answer asked for is longer; a longer string is no answer of ours.
  static constexpr size_t kMaxAnswerBytes = 256;
  // No answer taken is shorter: CSI ; R (a cursor report of empty numbers)
  // and CSI ? c.
  static constexpr size_t kShortestAnswerBytes = 4;

  struct Result {
    std::optional<TerminalAnswer> answer;  // an answer that this byte ended
    std::string passed;                    // bytes that are no answer, for the key decoder, in order
    int64_t passed_ns = 0;                 // the time to give them: when the newest of them was read
  };

  // One input byte, read at monotonic time now_ns. `first_row_cursor`:
  // a cursor report for row 1 is taken as an answer; otherwise it is the key
  // it looks like (xterm sends Ctrl+F3 as CSI 1;5 R).
  Result feed(uint8_t byte, int64_t now_ns, bool first_row_cursor);
  // When the bytes held back are given up as no answer; nullopt: none held.
  std::optional<int64_t> deadline() const;
  // No further byte came by the deadline: the bytes held go to the key decoder.
  Result expire();
  // The bytes held back as the start of a possible answer, ESC first.
  std::string_view held() const { return held_; }

 private:
  enum class State : uint8_t {
    Ground,        // nothing held
    Escape,        // an ESC
    Csi,           // ESC [ and its parameter and intermediate bytes
    String,        // ESC P or ESC ] and the string's bytes
    StringEscape,  // an ESC inside the string: ST if a backslash follows
  };

  Result step(uint8_t byte, bool first_row_cursor);
  Result step_escape(uint8_t byte);
  Result step_csi(uint8_t byte, bool first_row_cursor);
  Result step_string(uint8_t byte);
  Result csi_finish(char final_byte, bool first_row_cursor);
  Result pass_held(std::string_view also);
  Result answer(AnswerKind kind);

  State state_ = State::Ground;
  AnswerKind string_kind_ = AnswerKind::ControlString;  // the string being held (State::String)
  std::string held_;             // the bytes held back, ESC first
  int64_t newest_ns_ = 0;        // when the newest byte held was read
};

}  // namespace platform
