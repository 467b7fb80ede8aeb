// What the program asks the terminal before its first frame, in one round
// trip: terminfo entries lie both ways (mosh claims xterm and ignores REP,
// tmux lists no REP and repeats ASCII), so a feature whose absence breaks
// the picture is used only once the terminal has shown it. Every query is
// one data row; the round trip ends with DA1, which every terminal answers,
// and a cursor report after it for the one that does not (dvtm), so a
// terminal that answers nothing else costs one round trip and no time-out.
// Pure: the rows give the bytes to send, the answers (from AnswerDecoder)
// are matched to the rows, and what they say is read from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/input/answer_decoder.h"

namespace platform {

// One question, in the order they are sent.
enum class Query : uint8_t {
  UserCursor,             // CPR before anything moves the cursor: where the user's cursor is
  CursorAcrossAlternate,  // smcup, CUP to the corner, rmcup, CPR: whether the cursor comes back
  RepeatStart,            // CUP 3;1, CPR: where the repeats start
  RepeatAscii,            // "A", REP, CPR: two columns on when an ASCII glyph repeats
  RepeatOther,            // a frame line glyph, REP, CPR: two more when it repeats too
  ForegroundColour,       // OSC 10: the user's default foreground
  BackgroundColour,       // OSC 11: the user's default background, which the final page stands on
  CursorStyle,            // DECRQSS of DECSCUSR: the user's cursor shape, given back if the frames set it
  Version,                // XTVERSION: the terminal's name and version (tmux says "tmux 3.3a")
  SecondaryAttributes,    // DA2: GNU screen says 83 and its version (40900 for 4.09.00)
  PrimaryAttributes,      // DA1: the end of the round trip
  LastCursor,             // CPR after DA1: the end where DA1 gets no answer
};
inline constexpr size_t kQueryCount = static_cast<size_t>(Query::LastCursor) + 1;

// Where a query's bytes go in the first write: before the program's modes
// (the alternate screen among them) or after them.
enum class QueryPlace : uint8_t { BeforeModes, AfterModes };

// What the queries' bytes depend on.
struct QueryContext {
  int rows = 25;                // the terminal's size
  int columns = 80;
  std::string alternate_enter;  // the alternate screen's switch as the modes send it; empty: none
  std::string alternate_leave;
  bool utf8 = true;             // glyphs as UTF-8; otherwise the DEC line-drawing set
  // The user's colours and cursor shape are asked for; false where the
  // terminal would show the questions (the Linux console prints an OSC it
  // does not know as text).
  bool user_settings = true;
};

// The bytes of every query of `place`, in row order, for `context`.
std::string queries_bytes(QueryPlace place, const QueryContext& context);

// What the answers say; unanswered questions leave the defaults, which are
// what a terminal that shows nothing gets.
struct QueryFindings {
  // The alternate screen gave the cursor back where it was; nullopt: not asked or not answered.
  std::optional<bool> alternate_keeps_cursor;
  bool repeat_ascii = false;  // REP repeats an ASCII glyph
  bool repeat_other = false;  // REP repeats a frame line glyph (UTF-8, or the line-drawing set)
  std::string version;        // XTVERSION's text after ">|" ("tmux 3.3a"); empty: none
  int secondary_id = -1;      // DA2's first number; -1: none
  int secondary_version = -1; // DA2's second number; -1: none
  // The answers about the user's settings, their text after the query's own
  // prefix ("rgb:ffff/ffff/ffff" for OSC 11, "2 q" for DECRQSS); empty: none.
  std::string foreground;
  std::string background;
  std::string cursor_style;
};

// The answers of one round trip, matched to the rows that asked for them.
class QueryRoundTrip {
 public:
  // Answers that never came are no longer waited for this long after the
  // queries went out; from then on, one that still comes is left to the
  // key decoder, which drops every answer but a cursor report on row 1.
  static constexpr int64_t kLateLimitNs = 1'000'000'000;

  // The queries for `context` went out at now_ns.
  void begin(const QueryContext& context, int64_t now_ns);
  bool begun() const { return begun_; }
  // The last cursor report came, or DA1 from a terminal that reports no
  // cursor: every answer that will come has.
  bool ended() const;
  // Answers may still come: begun, not all answered, and not past the late limit.
  bool expecting(int64_t now_ns) const;
  // When the late limit passes.
  int64_t late_deadline() const { return begun_ns_ + kLateLimitNs; }
  // The next cursor report due is one of the two that report the user's
  // cursor, which may be on row 1.
  bool first_row_cursor_due() const;
  // The fewest bytes still to come before the round trip ends, `held`
  // being the start of an answer read so far (AnswerDecoder::held); 0 once
  // it has ended. A read of no more never takes a byte past the end.
  size_t bytes_due(std::string_view held) const;
  // Takes an answer; false when no query asked for it (it is then no answer of ours).
  bool take(const TerminalAnswer& answer);
  // The answer to `query`; nullptr: none came (or it was not asked).
  const TerminalAnswer* answer(Query query) const;
  QueryFindings findings() const;

 private:
  bool asked(Query query) const;
  bool cursor_reported() const;
  bool may_end_with(std::string_view held) const;

  bool begun_ = false;
  int64_t begun_ns_ = 0;
  bool da1_without_reports_ = false;  // DA1 came before any cursor report: ended
  QueryContext context_;
  std::array<std::optional<TerminalAnswer>, kQueryCount> answers_;
};

}  // namespace platform
