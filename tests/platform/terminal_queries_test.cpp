// The start-up queries: the answer decoder in front of the key decoder, the
// round trip that matches answers to queries, and what the answers of each
// carrier say (recorded through the real tmux, GNU screen, mosh and dvtm).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/capabilities/carrier_facts.h"
#include "platform/terminal/capabilities/terminal_queries.h"
#include "platform/terminal/input/answer_decoder.h"

namespace platform {
namespace {

constexpr int64_t kMs = 1'000'000;

// What feeding a byte string at one time gives: the answers and the bytes passed on.
struct Fed {
  std::vector<TerminalAnswer> answers;
  std::string passed;
};

Fed feed_all(AnswerDecoder& decoder, std::string_view bytes, int64_t now_ns = 0, bool first_row = false) {
  Fed fed;
  for (char c : bytes) {
    AnswerDecoder::Result r = decoder.feed(static_cast<uint8_t>(c), now_ns, first_row);
    if (r.answer) fed.answers.push_back(*r.answer);
    fed.passed += r.passed;
  }
  return fed;
}

TEST(AnswerDecoder, AnswersAreTakenAndEverythingElsePassesInOrder) {
  struct Case {
    std::string_view bytes;
    std::vector<TerminalAnswer> answers;
    std::string_view passed;
  };
  const Case cases[] = {
      {"\x1b[12;34R", {{AnswerKind::CursorPosition, {12, 34}, ""}}, ""},
      {"\x1b[?1;2c", {{AnswerKind::PrimaryAttributes, {1, 2}, ""}}, ""},
      {"\x1b[?62c", {{AnswerKind::PrimaryAttributes, {62}, ""}}, ""},
      {"\x1b[>83;40900;0c", {{AnswerKind::SecondaryAttributes, {83, 40900, 0}, ""}}, ""},
      {"\x1bP>|tmux 3.3a\x1b\\", {{AnswerKind::ControlString, {}, ">|tmux 3.3a"}}, ""},
      {"\x1b]11;rgb:fefe/fdfd/fcfc\x07", {{AnswerKind::OperatingSystem, {}, "11;rgb:fefe/fdfd/fcfc"}}, ""},
      {"\x1b]10;rgb:0/0/0\x1b\\", {{AnswerKind::OperatingSystem, {}, "10;rgb:0/0/0"}}, ""},
      // Keys and other sequences pass whole, in order.
      {"ab\x1b[A\x1b[15~", {}, "ab\x1b[A\x1b[15~"},
      {"\x1b[1;5R", {}, "\x1b[1;5R"},  // Ctrl+F3, while no report on row 1 is due
      {"\x1b[2R", {}, "\x1b[2R"},
      {"\x1bx\x1b\x1b[3;4R", {{AnswerKind::CursorPosition, {3, 4}, ""}}, "\x1bx\x1b"},
      {"\x1bPq\x01", {}, "\x1bPq\x01"},  // a control inside a string: no answer of ours
      {"\x1b[?1;2$y", {}, "\x1b[?1;2$y"},
      {"\x1b[99999999;1R", {}, "\x1b[99999999;1R"},
  };
  for (const Case& c : cases) {
    AnswerDecoder decoder;
    const Fed fed = feed_all(decoder, c.bytes);
    EXPECT_EQ(fed.answers, c.answers) << testing::PrintToString(c.bytes);
    EXPECT_EQ(fed.passed, c.passed) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(decoder.deadline());
  }
}

TEST(AnswerDecoder, ARowOneReportIsAnAnswerOnlyWhileTheUsersCursorIsDue) {
  AnswerDecoder decoder;
  EXPECT_EQ(feed_all(decoder, "\x1b[1;5R", 0, true).answers.size(), 1u);
  EXPECT_EQ(feed_all(decoder, "\x1b[1;5R", 0, false).passed, "\x1b[1;5R");
}

TEST(AnswerDecoder, HeldBytesGoOnAsKeysWhenTheBurstIsOver) {
  AnswerDecoder decoder;
  EXPECT_EQ(feed_all(decoder, "\x1b[", 10 * kMs).passed, "");
  ASSERT_EQ(decoder.deadline(), 10 * kMs + AnswerDecoder::kGapLimitNs);
  const AnswerDecoder::Result expired = decoder.expire();
  EXPECT_EQ(expired.passed, "\x1b[");
  EXPECT_EQ(expired.passed_ns, 10 * kMs);
  // A byte after the gap limit starts afresh: the ESC held goes first.
  feed_all(decoder, "\x1b", 0);
  const Fed late = feed_all(decoder, "[5;5R", 100 * kMs);
  EXPECT_EQ(late.passed, "\x1b[5;5R");
  EXPECT_TRUE(late.answers.empty());
}

// The answers of each carrier to the round trip, as recorded (the user's
// cursor on row 5, column 3, of a 30 x 100 terminal).
struct Recorded {
  const char* carrier;
  std::string_view answers;
  std::optional<bool> keeps_cursor;
  bool repeat_ascii, repeat_other;
  std::string_view version;
  int secondary_id;
};

const Recorded kRecorded[] = {
    {"tmux 3.3a",
     "\x1b[5;3R\x1b[5;3R\x1b[3;1R\x1b[3;3R\x1b[3;4R\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c\x1b[3;1R", true, true,
     false, "tmux 3.3a", 84},
    {"dvtm 0.15 (0-based reports, no DA1)", "\x1b[4;2R\x1b[4;2R\x1b[2;0R\x1b[2;1R\x1b[2;2R\x1b[2;0R", true, false,
     false, "", -1},
    {"GNU screen 4.09, altscreen off",
     "\x1b[5;3R\x1b[30;100R\x1b[3;1R\x1b[3;2R\x1b[3;3R\x1b[>83;40900;0c\x1b[?1;2c\x1b[3;1R", false, false, false, "",
     83},
    {"GNU screen 4.09, altscreen on",
     "\x1b[5;3R\x1b[5;3R\x1b[3;1R\x1b[3;2R\x1b[3;3R\x1b[>83;40900;0c\x1b[?1;2c\x1b[3;1R", true, false, false, "", 83},
    {"mosh 1.4.0", "\x1b[5;3R\x1b[30;100R\x1b[3;1R\x1b[3;2R\x1b[3;3R\x1b[>1;10;0c\x1b[?62c\x1b[3;1R", false, false,
     false, "", 1},
    {"xterm-like, everything repeats", "\x1b[5;3R\x1b[5;3R\x1b[3;1R\x1b[3;3R\x1b[3;5R\x1b[>41;388;0c\x1b[?64c\x1b[3;1R",
     true, true, true, "", 41},
};

QueryContext context_30_by_100() {
  QueryContext c;
  c.rows = 30;
  c.columns = 100;
  c.alternate_enter = "\x1b[?1049h";
  c.alternate_leave = "\x1b[?1049l";
  return c;
}

// Feeds the bytes through the decoder into the round trip as the keyboard
// does; returns what passed on as keys.
std::string trip_feed(QueryRoundTrip& trip, AnswerDecoder& decoder, std::string_view bytes, int64_t now_ns) {
  std::string passed;
  for (char c : bytes) {
    AnswerDecoder::Result r = decoder.feed(static_cast<uint8_t>(c), now_ns, trip.first_row_cursor_due());
    if (r.answer) {
      EXPECT_TRUE(trip.take(*r.answer));
    }
    passed += r.passed;
  }
  return passed;
}

TEST(QueryRoundTrip, EachCarriersAnswersSayWhatItDoes) {
  for (const Recorded& r : kRecorded) {
    QueryRoundTrip trip;
    AnswerDecoder decoder;
    trip.begin(context_30_by_100(), 0);
    EXPECT_EQ(trip_feed(trip, decoder, r.answers, kMs), "") << r.carrier;
    EXPECT_TRUE(trip.ended()) << r.carrier;
    const QueryFindings f = trip.findings();
    EXPECT_EQ(f.alternate_keeps_cursor, r.keeps_cursor) << r.carrier;
    EXPECT_EQ(f.repeat_ascii, r.repeat_ascii) << r.carrier;
    EXPECT_EQ(f.repeat_other, r.repeat_other) << r.carrier;
    EXPECT_EQ(f.version, r.version) << r.carrier;
    EXPECT_EQ(f.secondary_id, r.secondary_id) << r.carrier;
  }
}

TEST(QueryRoundTrip, EndsAtTheLastReportOrAtDa1WithoutReportsAndLateAnswersAreStillTaken) {
  QueryRoundTrip trip;
  AnswerDecoder decoder;
  trip.begin(context_30_by_100(), 0);
  EXPECT_TRUE(trip.first_row_cursor_due());
  trip_feed(trip, decoder, "\x1b[1;5R\x1b[1;5R\x1b[3;1R\x1b[3;2R\x1b[3;3R\x1b[?1;2c", kMs);
  // It reported the cursor before DA1: the report after DA1 is still to come, and waited for.
  EXPECT_FALSE(trip.ended());
  EXPECT_EQ(trip.findings().alternate_keeps_cursor, true);  // the user's cursor on row 1, kept
  EXPECT_FALSE(trip.first_row_cursor_due());
  EXPECT_TRUE(trip.expecting(2 * kMs));  // the last report is still due
  trip_feed(trip, decoder, "\x1b[3;1R", 2 * kMs);
  EXPECT_TRUE(trip.ended());
  EXPECT_TRUE(trip.expecting(3 * kMs));  // XTVERSION and DA2 may still come, late
  // A report on row 1 after that is Ctrl+F3, passed on as a key.
  EXPECT_EQ(trip_feed(trip, decoder, "\x1b[1;5R", 3 * kMs), "\x1b[1;5R");
  // A terminal that reports no cursor ends the round trip with DA1.
  QueryRoundTrip silent;
  AnswerDecoder silent_decoder;
  silent.begin(context_30_by_100(), 0);
  trip_feed(silent, silent_decoder, "\x1b[?1;2c", kMs);
  EXPECT_TRUE(silent.ended());
  trip_feed(silent, silent_decoder, "\x1b[5;3R", 2 * kMs);
  EXPECT_TRUE(silent.ended()) << "a late report reopens nothing";
}

TEST(QueryRoundTrip, NothingIsExpectedPastTheLateLimit) {
  QueryRoundTrip trip;
  trip.begin(context_30_by_100(), 0);
  EXPECT_TRUE(trip.expecting(QueryRoundTrip::kLateLimitNs - 1));
  EXPECT_FALSE(trip.expecting(QueryRoundTrip::kLateLimitNs));
  EXPECT_FALSE(trip.ended());
  EXPECT_EQ(trip.findings().alternate_keeps_cursor, std::nullopt);
  EXPECT_FALSE(trip.findings().repeat_ascii);
}

TEST(QueryRoundTrip, AUserCursorInTheCornerTellsNothingAboutTheAlternateScreen) {
  QueryRoundTrip trip;
  AnswerDecoder decoder;
  trip.begin(context_30_by_100(), 0);
  trip_feed(trip, decoder, "\x1b[30;100R\x1b[30;100R", kMs);
  EXPECT_EQ(trip.findings().alternate_keeps_cursor, false);
}

TEST(QueryRoundTrip, TheQueriesAreSentAroundTheModesAsTheRowsSay) {
  QueryContext c = context_30_by_100();
  EXPECT_EQ(queries_bytes(QueryPlace::BeforeModes, c), "\x1b[6n\x1b[?1049h\x1b[30;100H\x1b[?1049l\x1b[6n");
  EXPECT_EQ(queries_bytes(QueryPlace::AfterModes, c),
            "\x1b[3;1H\x1b[6nA\x1b[b\x1b[6n\xe2\x94\x80\x1b[b\x1b[6n"
            "\x1b]10;?\x1b\\\x1b]11;?\x1b\\\x1bP$q q\x1b\\"
            "\x1b[>0q\x1b[>c\x1b[c\x1b[3;1H\x1b[6n");
  c.alternate_enter.clear();
  c.utf8 = false;
  EXPECT_EQ(queries_bytes(QueryPlace::BeforeModes, c), "\x1b[6n");
  EXPECT_NE(queries_bytes(QueryPlace::AfterModes, c).find("\x1b)0\x0eq\x1b[b\x0f\x1b[6n"), std::string::npos);
  c.user_settings = false;  // the Linux console
  EXPECT_EQ(queries_bytes(QueryPlace::AfterModes, c).find("\x1b]"), std::string::npos);
  EXPECT_EQ(queries_bytes(QueryPlace::AfterModes, c).find("\x1bP"), std::string::npos);
}

// The user's colours and cursor shape, as a light and a dark xterm answer
// them (BEL or ST), and as a terminal that answers neither.
TEST(QueryRoundTrip, TheUsersColoursAndCursorShapeAreReadFromTheAnswers) {
  struct Case {
    const char* name;
    std::string answers;
    std::string foreground, background, cursor_style;
  };
  const std::string tail = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2c\x1b[3;1R";
  const std::string cursors = "\x1b[5;1R\x1b[5;1R\x1b[3;1R\x1b[3;3R\x1b[3;5R";
  const Case cases[] = {
      {"a light xterm", cursors + "\x1b]10;rgb:0000/0000/0000\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1bP1$r2 q\x1b\\" + tail,
       "rgb:0000/0000/0000", "rgb:ffff/ffff/ffff", "2 q"},
      {"a dark st, BEL", cursors + "\x1b]10;rgb:e5e5/e5e5/e5e5\x07\x1b]11;rgb:0000/0000/0000\x07" + tail,
       "rgb:e5e5/e5e5/e5e5", "rgb:0000/0000/0000", ""},
      {"nothing but the end", cursors + tail, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryRoundTrip trip;
    AnswerDecoder decoder;
    trip.begin(context_30_by_100(), 0);
    trip_feed(trip, decoder, c.answers, kMs);
    EXPECT_TRUE(trip.ended());
    const QueryFindings findings = trip.findings();
    EXPECT_EQ(findings.foreground, c.foreground);
    EXPECT_EQ(findings.background, c.background);
    EXPECT_EQ(findings.cursor_style, c.cursor_style);
    EXPECT_EQ(findings.version, "XTerm(379)");
  }
}

// --- the carriers' facts ------------------------------------------------------

QueryFindings findings_of(std::string_view version, int secondary_id, int secondary_version) {
  QueryFindings f;
  f.version = version;
  f.secondary_id = secondary_id;
  f.secondary_version = secondary_version;
  return f;
}

TEST(CarrierFacts, EachKnownCarrierGetsWhatItReallyDoes) {
  struct Case {
    const char* what;
    QueryFindings findings;
    const char* term;
    bool entry_bce, entry_ech;   // what the entry says
    CarrierIdentity identity;
    bool bce, ech;               // what the program then uses
  };
  const Case cases[] = {
      {"tmux 3.3a", findings_of("tmux 3.3a", 84, 0), "tmux-256color", false, false, {Carrier::Tmux, 30301}, true, true},
      {"a later tmux", findings_of("tmux 3.4", 84, 0), "screen-256color", false, false, {Carrier::Tmux, 30400}, true,
       true},
      {"an older tmux: not checked", findings_of("tmux 3.2a", 84, 0), "tmux-256color", false, false,
       {Carrier::Tmux, 30201}, false, false},
      {"a tmux version unread", findings_of("tmux next-3.4", 84, 0), "tmux-256color", false, false,
       {Carrier::Tmux, -1}, false, false},
      {"GNU screen under a TERM that claims bce", findings_of("", 83, 40900), "xterm-256color", true, true,
       {Carrier::GnuScreen, 40900}, false, true},
      {"dvtm, known by TERM", findings_of("", -1, -1), "dvtm-256color", false, false, {Carrier::Dvtm, -1}, true, true},
      {"mosh: its entry is right there", findings_of("", 1, 10), "xterm-256color", true, true, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CarrierIdentity identity = carrier_identify(c.findings, c.term);
    EXPECT_EQ(identity, c.identity);
    TerminalCapabilities caps;
    caps.back_colour_erase = c.entry_bce;
    caps.erase_characters = c.entry_ech;
    const TerminalCapabilities applied = carrier_facts_apply(caps, identity);
    EXPECT_EQ(applied.back_colour_erase, c.bce);
    EXPECT_EQ(applied.erase_characters, c.ech);
  }
}

}  // namespace
}  // namespace platform
