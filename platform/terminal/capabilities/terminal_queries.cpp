#include "platform/terminal/capabilities/terminal_queries.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kCursorReport = "\x1b[6n";
// The repeats are tried on row 3, so that none of their cursor reports is
// on row 1, where it would read like a modified F3 (CSI 1;5 R is Ctrl+F3).
constexpr std::string_view kRepeatHome = "\x1b[3;1H";

// One query: when it is sent, the answer it waits for (the start of a
// string answer's text, when others of its kind may come), and its bytes.
struct QueryRow {
  Query query;
  QueryPlace place;
  AnswerKind answer;
  std::string_view text_start;  // empty: any answer of that kind
  bool (*applies)(const QueryContext&);
  void (*append)(const QueryContext&, std::string&);
};

bool always(const QueryContext&) { return true; }
bool user_settings(const QueryContext& c) { return c.user_settings; }
bool has_alternate(const QueryContext& c) { return !c.alternate_enter.empty() && !c.alternate_leave.empty(); }

void append_cursor_report(const QueryContext&, std::string& out) { out += kCursorReport; }

// On the alternate screen the cursor goes to the corner, where the user's is
// not likely to be; back on the normal screen it is where the user had it
// only if the switch kept it. Where nothing switches (mosh, GNU screen with
// altscreen off) it stays in the corner.
void append_across_alternate(const QueryContext& c, std::string& out) {
  out += c.alternate_enter;
  out += "\x1b[" + std::to_string(c.rows) + ";" + std::to_string(c.columns) + "H";
  out += c.alternate_leave;
  out += kCursorReport;
}

void append_repeat_start(const QueryContext&, std::string& out) {
  out += kRepeatHome;
  out += kCursorReport;
}

// Nothing may stand between a glyph and its REP: tmux repeats only the
// glyph right before it.
void append_repeat_ascii(const QueryContext&, std::string& out) {
  out += "A\x1b[b";
  out += kCursorReport;
}

// The glyph as the frames send it: U+2500, or q of the line-drawing set.
void append_repeat_other(const QueryContext& c, std::string& out) {
  out += c.utf8 ? "\xe2\x94\x80\x1b[b" : "\x1b)0\x0eq\x1b[b\x0f";
  out += kCursorReport;
}

// ST ends the questions: BEL would ring where a terminal knows no OSC.
void append_foreground(const QueryContext&, std::string& out) { out += "\x1b]10;?\x1b\\"; }
void append_background(const QueryContext&, std::string& out) { out += "\x1b]11;?\x1b\\"; }
void append_cursor_style(const QueryContext&, std::string& out) { out += "\x1bP$q q\x1b\\"; }
void append_version(const QueryContext&, std::string& out) { out += "\x1b[>0q"; }
void append_secondary(const QueryContext&, std::string& out) { out += "\x1b[>c"; }
void append_primary(const QueryContext&, std::string& out) { out += "\x1b[c"; }

void append_last_cursor(const QueryContext&, std::string& out) {
  out += kRepeatHome;
  out += kCursorReport;
}

constexpr QueryRow kQueryRows[] = {
    {Query::UserCursor, QueryPlace::BeforeModes, AnswerKind::CursorPosition, "", always, append_cursor_report},
    {Query::CursorAcrossAlternate, QueryPlace::BeforeModes, AnswerKind::CursorPosition, "", has_alternate,
     append_across_alternate},
    {Query::RepeatStart, QueryPlace::AfterModes, AnswerKind::CursorPosition, "", always, append_repeat_start},
    {Query::RepeatAscii, QueryPlace::AfterModes, AnswerKind::CursorPosition, "", always, append_repeat_ascii},
    {Query::RepeatOther, QueryPlace::AfterModes, AnswerKind::CursorPosition, "", always, append_repeat_other},
    {Query::ForegroundColour, QueryPlace::AfterModes, AnswerKind::OperatingSystem, "10;", user_settings,
     append_foreground},
    {Query::BackgroundColour, QueryPlace::AfterModes, AnswerKind::OperatingSystem, "11;", user_settings,
     append_background},
    {Query::CursorStyle, QueryPlace::AfterModes, AnswerKind::ControlString, "1$r", user_settings, append_cursor_style},
    {Query::Version, QueryPlace::AfterModes, AnswerKind::ControlString, ">|", always, append_version},
    {Query::SecondaryAttributes, QueryPlace::AfterModes, AnswerKind::SecondaryAttributes, "", always,
     append_secondary},
    {Query::PrimaryAttributes, QueryPlace::AfterModes, AnswerKind::PrimaryAttributes, "", always, append_primary},
    {Query::LastCursor, QueryPlace::AfterModes, AnswerKind::CursorPosition, "", always, append_last_cursor},
};
static_assert(std::size(kQueryRows) == kQueryCount, "one row per query, in the order of Query");

size_t query_index(Query query) { return static_cast<size_t>(query); }

// A cursor report as (row, column); nullopt for none.
std::optional<std::pair<int, int>> cursor_of(const TerminalAnswer* answer) {
  if (answer == nullptr || answer->numbers.size() != 2) return std::nullopt;
  return std::make_pair(answer->numbers[0], answer->numbers[1]);
}

bool row_takes(const QueryRow& row, const TerminalAnswer& answer) {
  return row.answer == answer.kind && answer.text.starts_with(row.text_start);
}

// dvtm counts rows and columns from 0 in its reports: only equalities and
// differences of reports are read, which either count gives alike.

// The cursor came back from the alternate screen to where the user had it.
// A user's cursor in the corner itself tells nothing: the switch may have
// left it there.
std::optional<bool> alternate_trial_read(const QueryRoundTrip& trip, const QueryContext& c) {
  const auto user = cursor_of(trip.answer(Query::UserCursor));
  const auto back = cursor_of(trip.answer(Query::CursorAcrossAlternate));
  if (!user || !back) return std::nullopt;
  const bool in_corner = *user == std::make_pair(c.rows, c.columns) || *user == std::make_pair(c.rows - 1, c.columns - 1);
  return *back == *user && !in_corner;
}

// Each repeat moved the cursor two columns (the glyph and its repeat) where
// it works, one where REP was ignored. All three reports are on the row the
// repeats started on, at its first column, or they are not what was asked.
void repeats_read(const QueryRoundTrip& trip, QueryFindings& findings) {
  const auto start = cursor_of(trip.answer(Query::RepeatStart));
  const auto ascii = cursor_of(trip.answer(Query::RepeatAscii));
  const auto other = cursor_of(trip.answer(Query::RepeatOther));
  if (!start || !ascii || !other || start->second > 1) return;
  if (ascii->first != start->first || other->first != start->first) return;
  findings.repeat_ascii = ascii->second - start->second == 2;
  findings.repeat_other = other->second - ascii->second == 2;
}

// The text of a string answer after the start its row takes it by; empty: none.
std::string answer_text(const QueryRoundTrip& trip, Query query) {
  const TerminalAnswer* answer = trip.answer(query);
  const size_t start = kQueryRows[query_index(query)].text_start.size();
  return answer == nullptr ? std::string() : answer->text.substr(std::min(start, answer->text.size()));
}

// The user's colours and cursor shape, as the terminal tells them.
void user_settings_read(const QueryRoundTrip& trip, QueryFindings& findings) {
  findings.foreground = answer_text(trip, Query::ForegroundColour);
  findings.background = answer_text(trip, Query::BackgroundColour);
  findings.cursor_style = answer_text(trip, Query::CursorStyle);
}

// Who the terminal says it is.
void identity_read(const QueryRoundTrip& trip, QueryFindings& findings) {
  findings.version = answer_text(trip, Query::Version);
  if (const TerminalAnswer* secondary = trip.answer(Query::SecondaryAttributes)) {
    if (!secondary->numbers.empty()) findings.secondary_id = secondary->numbers[0];
    if (secondary->numbers.size() >= 2) findings.secondary_version = secondary->numbers[1];
  }
}

}  // namespace

std::string queries_bytes(QueryPlace place, const QueryContext& context) {
  std::string out;
  for (const QueryRow& row : kQueryRows) {
    if (row.place == place && row.applies(context)) row.append(context, out);
  }
  return out;
}

void QueryRoundTrip::begin(const QueryContext& context, int64_t now_ns) {
  begun_ = true;
  begun_ns_ = now_ns;
  context_ = context;
  answers_ = {};
  da1_without_reports_ = false;
}

bool QueryRoundTrip::asked(Query query) const {
  return begun_ && kQueryRows[query_index(query)].applies(context_);
}

// A terminal that answered a cursor report before DA1 answers the one after
// it too, right behind DA1: it is waited for, or it would be left in the
// input, where the first pause, which waits for input that comes after it
// began, could tell a key from it only at its next tick (up to 55 ms late).
bool QueryRoundTrip::ended() const {
  return answers_[query_index(Query::LastCursor)] || da1_without_reports_;
}

// True when some cursor report has come.
bool QueryRoundTrip::cursor_reported() const {
  for (const QueryRow& row : kQueryRows) {
    if (row.answer == AnswerKind::CursorPosition && answers_[query_index(row.query)]) return true;
  }
  return false;
}

bool QueryRoundTrip::expecting(int64_t now_ns) const {
  if (!begun_ || now_ns >= begun_ns_ + kLateLimitNs) return false;
  for (const QueryRow& row : kQueryRows) {
    if (asked(row.query) && !answers_[query_index(row.query)]) return true;
  }
  return false;
}

// Answers come in the order asked, so the first cursor report due is that
// of the first row asked for one that has none yet. Only the two that
// report the user's cursor can be on row 1.
bool QueryRoundTrip::first_row_cursor_due() const {
  for (const QueryRow& row : kQueryRows) {
    if (row.answer != AnswerKind::CursorPosition || !asked(row.query)) continue;
    if (!answers_[query_index(row.query)]) {
      return row.query == Query::UserCursor || row.query == Query::CursorAcrossAlternate;
    }
  }
  return false;
}

// Whether the answer begun as `held` may be the one that ends the round
// trip: DA1 where no cursor was reported, or the last cursor report once it
// is the only one still due (the reports come in the order asked). A lone
// ESC or CSI may begin either.
bool QueryRoundTrip::may_end_with(std::string_view held) const {
  if (held.size() <= 2) return true;
  if (held[2] == '?') return !cursor_reported();
  if (held[1] != '[' || held[2] == '>') return false;  // a DCS, an OSC, DA2
  for (const QueryRow& row : kQueryRows) {
    const bool other_report = row.answer == AnswerKind::CursorPosition && row.query != Query::LastCursor;
    if (other_report && asked(row.query) && !answers_[query_index(row.query)]) return false;
  }
  return true;
}

// The answer that ends the round trip is at least the shortest the decoder
// takes. Where the held one may be it, the rest of it is still to come;
// otherwise that one ends (a byte at least) before it comes whole.
size_t QueryRoundTrip::bytes_due(std::string_view held) const {
  constexpr size_t kShortest = AnswerDecoder::kShortestAnswerBytes;
  if (ended()) return 0;
  if (held.empty()) return kShortest;
  if (may_end_with(held)) return held.size() < kShortest ? kShortest - held.size() : 1;
  return 1 + kShortest;
}

// An answer belongs to the first row asked for its kind that has none yet.
bool QueryRoundTrip::take(const TerminalAnswer& answer) {
  for (const QueryRow& row : kQueryRows) {
    std::optional<TerminalAnswer>& slot = answers_[query_index(row.query)];
    if (!asked(row.query) || slot || !row_takes(row, answer)) continue;
    // DA1 from a terminal that reported no cursor before it ends the round
    // trip for good, whatever comes late.
    if (row.query == Query::PrimaryAttributes) da1_without_reports_ = !cursor_reported();
    slot = answer;
    return true;
  }
  return false;
}

const TerminalAnswer* QueryRoundTrip::answer(Query query) const {
  const std::optional<TerminalAnswer>& slot = answers_[query_index(query)];
  return slot ? &*slot : nullptr;
}

QueryFindings QueryRoundTrip::findings() const {
  QueryFindings findings;
  findings.alternate_keeps_cursor = alternate_trial_read(*this, context_);
  repeats_read(*this, findings);
  identity_read(*this, findings);
  user_settings_read(*this, findings);
  return findings;
}

}  // namespace platform
