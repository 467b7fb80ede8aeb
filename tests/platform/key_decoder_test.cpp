#include "platform/terminal/input/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/input/key_table.h"

namespace {

using platform::KeyDecoder;
using platform::KeyEntry;
using platform::KeyKind;
using Outcome = KeyDecoder::Outcome;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStart = 1'000 * kMs;

KeyEntry ch(uint8_t code) { return {KeyKind::Character, code}; }
// A character that came between the paste markers.
KeyEntry pasted(uint8_t code, char32_t as_typed = 0) { return {KeyKind::Character, code, true, as_typed}; }
// A character read from UTF-8, with the character as typed.
KeyEntry typed(uint8_t code, char32_t as_typed) { return {KeyKind::Character, code, false, as_typed}; }
// A typed character code page 437 has no code for.
KeyEntry text(char32_t as_typed) { return {KeyKind::Text, 0, false, as_typed}; }
KeyEntry ext(uint8_t scan_code) { return {KeyKind::Extended, scan_code}; }
KeyEntry mouse(uint8_t button) { return {KeyKind::Mouse, button}; }
const KeyEntry kEscKey = ch(27);
const KeyEntry kUp = ext(0x48);
const KeyEntry kDown = ext(0x50);

// Appended rather than `"literal" + std::string`, on which GCC 12 at -O3
// warns falsely (-Wrestrict).
std::string esc(std::string_view rest) { return std::string("\x1b").append(rest); }
std::string csi(std::string_view rest) { return std::string("\x1b[").append(rest); }
std::string ss3(std::string_view rest) { return std::string("\x1bO").append(rest); }

// Adds the key of a result, if it has one.
void take(std::vector<KeyEntry>& keys, KeyDecoder::Result result) {
  if (result.outcome == Outcome::Key) keys.push_back(result.key);
}

// Where the bytes of a test stand for the binding's look at the input that
// found it empty: what comes after it was sent later, as a person's next key
// is, after a paste's end has gone quiet.
const std::string kInputEmpty("\0\0input empty\0\0", 15);
constexpr int64_t kLater = KeyDecoder::kPasteEndQuietNs + kMs;
// A look that found the input empty between two pieces of one write that
// reach the program at once (a large paste comes in a few kB at a time).
const std::string kPieceGap("\0\0piece gap\0\0", 13);

// Feeds the bytes, all read at one time, as the terminal binding does: a key
// that is due is taken before the next byte.
std::vector<KeyEntry> feed_all(KeyDecoder& decoder, std::string_view bytes, int64_t now = kStart) {
  std::vector<KeyEntry> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (const std::string& gap : {kInputEmpty, kPieceGap}) {
      if (!bytes.substr(i).starts_with(gap)) continue;
      decoder.note_input_empty(now);
      if (gap == kInputEmpty) now += kLater;
      i += gap.size();
    }
    if (i >= bytes.size()) break;
    take(keys, decoder.feed(static_cast<uint8_t>(bytes[i]), now));
    if (decoder.deadline() && *decoder.deadline() <= now) take(keys, decoder.expire());
  }
  return keys;
}

// Feeds the bytes, then lets a pending sequence time out.
std::vector<KeyEntry> decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyEntry> keys = feed_all(decoder, bytes);
  if (!decoder.idle()) take(keys, decoder.expire());
  EXPECT_TRUE(decoder.idle());
  return keys;
}

struct SequenceCase {
  std::string bytes;
  KeyEntry key;
};

// Every sequence must complete at its last byte, without waiting for the
// timeout, and give exactly its key.
void expect_sequences(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(feed_all(decoder, c.bytes), std::vector<KeyEntry>{c.key}) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(decoder.idle()) << testing::PrintToString(c.bytes);
  }
}

struct KeysCase {
  std::string bytes;
  std::vector<KeyEntry> keys;
};

// Each case's bytes, once any pending sequence has timed out, give its keys.
void expect_keys(const std::vector<KeysCase>& cases) {
  for (const KeysCase& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoderTest, PlainBytesAreKeysOfTheirOwn) {
  const SequenceCase cases[] = {
      {"a", ch('a')},   {"Z", ch('Z')},  {" ", ch(' ')},    {"~", ch('~')},
      {"\r", ch(13)},   {"\n", ch(10)},  {"\t", ch(9)},     {"\x01", ch(1)},
      {"\x03", ch(3)},  {"\x1a", ch(26)}, {"\x1c", ch(28)}, {"\x1f", ch(31)},
      {"\x7f", ch(8)},  // the Backspace key of most terminals
      {"\x08", ch(8)},  // the Backspace key of some, and Ctrl+H
      {std::string(1, '\0'), ext(3)},  // Ctrl+Space / Ctrl+2
  };
  expect_sequences({std::begin(cases), std::end(cases)});
}

// Sequence -> key for every row of the key table, written out from the PC
// scan codes rather than from the table.
const std::vector<SequenceCase>& table_cases() {
  static const std::vector<SequenceCase> cases = {
      {ss3("P"), ext(0x3B)}, {ss3("Q"), ext(0x3C)}, {ss3("R"), ext(0x3D)}, {ss3("S"), ext(0x3E)},
      {ss3("H"), ext(0x47)}, {ss3("F"), ext(0x4F)},
      {ss3("A"), kUp}, {ss3("B"), kDown}, {ss3("C"), ext(0x4D)}, {ss3("D"), ext(0x4B)},
      {ss3("a"), ext(0x8D)}, {ss3("b"), ext(0x91)}, {ss3("c"), ext(0x74)}, {ss3("d"), ext(0x73)},
      {ss3("M"), ch(13)}, {ss3("X"), ch('=')}, {ss3("j"), ch('*')}, {ss3("k"), ch('+')},
      {ss3("l"), ch(',')}, {ss3("m"), ch('-')}, {ss3("n"), ch('.')}, {ss3("o"), ch('/')},
      {ss3("p"), ch('0')}, {ss3("q"), ch('1')}, {ss3("r"), ch('2')}, {ss3("s"), ch('3')},
      {ss3("t"), ch('4')}, {ss3("u"), ch('5')}, {ss3("v"), ch('6')}, {ss3("w"), ch('7')},
      {ss3("x"), ch('8')}, {ss3("y"), ch('9')},
      {csi("A"), kUp}, {csi("B"), kDown}, {csi("C"), ext(0x4D)}, {csi("D"), ext(0x4B)},
      {csi("H"), ext(0x47)}, {csi("F"), ext(0x4F)},
      {csi("a"), kUp}, {csi("b"), kDown}, {csi("c"), ext(0x4D)}, {csi("d"), ext(0x4B)},
      {csi("Z"), ext(0x0F)},
      {csi("1~"), ext(0x47)}, {csi("2~"), ext(0x52)}, {csi("3~"), ext(0x53)}, {csi("4~"), ext(0x4F)},
      {csi("5~"), ext(0x49)}, {csi("6~"), ext(0x51)}, {csi("7~"), ext(0x47)}, {csi("8~"), ext(0x4F)},
      {csi("11~"), ext(0x3B)}, {csi("12~"), ext(0x3C)}, {csi("13~"), ext(0x3D)},
      {csi("14~"), ext(0x3E)}, {csi("15~"), ext(0x3F)}, {csi("17~"), ext(0x40)},
      {csi("18~"), ext(0x41)}, {csi("19~"), ext(0x42)}, {csi("20~"), ext(0x43)},
      {csi("21~"), ext(0x44)}, {csi("23~"), ext(0x85)}, {csi("24~"), ext(0x86)},
      {csi("25~"), ext(0x56)}, {csi("26~"), ext(0x57)}, {csi("28~"), ext(0x58)},
      {csi("29~"), ext(0x59)}, {csi("31~"), ext(0x5A)}, {csi("32~"), ext(0x5B)},
      {csi("33~"), ext(0x5C)}, {csi("34~"), ext(0x5D)},
      {csi("[A"), ext(0x3B)}, {csi("[B"), ext(0x3C)}, {csi("[C"), ext(0x3D)},
      {csi("[D"), ext(0x3E)}, {csi("[E"), ext(0x3F)},
  };
  return cases;
}

TEST(KeyDecoderTest, EveryTableSequenceGivesItsKey) { expect_sequences(table_cases()); }

// The bytes of a table row.
std::string row_bytes(const platform::SequenceRow& row) {
  const std::string number = row.number == 0 ? "" : std::to_string(row.number);
  switch (row.kind) {
    case platform::SequenceKind::Csi: return csi(number + row.final_byte);
    case platform::SequenceKind::Ss3: return ss3(number + row.final_byte);
    case platform::SequenceKind::LinuxFunction: return csi(std::string("[") + row.final_byte);
  }
  return "";
}

TEST(KeyDecoderTest, EveryTableRowHasAnExpectationAbove) {
  const std::vector<SequenceCase>& cases = table_cases();
  for (const platform::SequenceRow& row : platform::key_table_rows()) {
    const std::string bytes = row_bytes(row);
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                            [&](const SequenceCase& c) { return c.bytes == bytes; }))
        << "untested row " << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoderTest, ModifiersGiveTheirPcScanCodes) {
  expect_sequences({
      // xterm: CSI 1;m X for cursor keys and F1-F4, CSI n;m ~ for the others.
      {csi("1;5A"), ext(0x8D)}, {csi("1;5B"), ext(0x91)}, {csi("1;5C"), ext(0x74)},
      {csi("1;5D"), ext(0x73)}, {csi("1;3A"), ext(0x98)}, {csi("1;3B"), ext(0xA0)},
      {csi("1;3C"), ext(0x9D)}, {csi("1;3D"), ext(0x9B)}, {csi("1;2A"), kUp},
      {csi("1;1A"), kUp}, {csi("1;5H"), ext(0x77)}, {csi("1;5F"), ext(0x75)},
      {csi("1;3H"), ext(0x97)}, {csi("1;3F"), ext(0x9F)}, {csi("5;5~"), ext(0x84)},
      {csi("6;5~"), ext(0x76)}, {csi("5;3~"), ext(0x99)}, {csi("6;3~"), ext(0xA1)},
      {csi("2;5~"), ext(0x92)}, {csi("3;5~"), ext(0x93)}, {csi("2;3~"), ext(0xA2)},
      {csi("3;3~"), ext(0xA3)}, {csi("3;2~"), ext(0x53)},
      {csi("1;2P"), ext(0x54)}, {csi("1;5P"), ext(0x5E)}, {csi("1;3P"), ext(0x68)},
      {csi("1;2S"), ext(0x57)}, {csi("15;2~"), ext(0x58)}, {csi("15;5~"), ext(0x62)},
      {csi("15;3~"), ext(0x6C)}, {csi("21;2~"), ext(0x5D)}, {csi("21;5~"), ext(0x67)},
      {csi("21;3~"), ext(0x71)}, {csi("23;2~"), ext(0x87)}, {csi("24;2~"), ext(0x88)},
      {csi("23;5~"), ext(0x89)}, {csi("24;5~"), ext(0x8A)}, {csi("23;3~"), ext(0x8B)},
      {csi("24;3~"), ext(0x8C)},
      // Combinations: Alt wins over Ctrl, Ctrl over Shift; Meta counts as Alt.
      {csi("1;7A"), ext(0x98)}, {csi("1;6C"), ext(0x74)}, {csi("1;9A"), ext(0x98)},
      // Older terminals: the modifier straight after SS3.
      {ss3("5A"), ext(0x8D)}, {ss3("2P"), ext(0x54)},
      // rxvt: '^' Ctrl, '$' Shift, '@' Ctrl+Shift.
      {csi("7^"), ext(0x77)}, {csi("8^"), ext(0x75)}, {csi("5^"), ext(0x84)},
      {csi("6^"), ext(0x76)}, {csi("2^"), ext(0x92)}, {csi("3^"), ext(0x93)},
      {csi("2$"), ext(0x52)}, {csi("7$"), ext(0x47)}, {csi("11^"), ext(0x5E)},
      {csi("11$"), ext(0x54)}, {csi("24^"), ext(0x8A)}, {csi("23$"), ext(0x87)},
      {csi("25^"), ext(0x60)}, {csi("24@"), ext(0x8A)},
  });
}

TEST(KeyDecoderTest, EscWithALetterOrDigitIsAlt) {
  expect_sequences({
      {esc("q"), ext(0x10)}, {esc("W"), ext(0x11)}, {esc("e"), ext(0x12)}, {esc("p"), ext(0x19)},
      {esc("a"), ext(0x1E)}, {esc("S"), ext(0x1F)}, {esc("l"), ext(0x26)}, {esc("L"), ext(0x26)},
      {esc("z"), ext(0x2C)}, {esc("X"), ext(0x2D)}, {esc("m"), ext(0x32)}, {esc("M"), ext(0x32)},
      {esc("1"), ext(0x78)}, {esc("5"), ext(0x7C)}, {esc("9"), ext(0x80)}, {esc("0"), ext(0x81)},
  });
}

TEST(KeyDecoderTest, EscBeforeAnyOtherKeyGivesBothKeys) {
  expect_keys({
      {esc(""), {kEscKey}},
      {esc(" "), {kEscKey, ch(' ')}},
      {esc("\r"), {kEscKey, ch(13)}},
      {esc("-"), {kEscKey, ch('-')}},
      {esc("\x7f"), {kEscKey, ch(8)}},
      {esc("\x1b"), {kEscKey, kEscKey}},
      {esc(csi("A")), {kEscKey, kUp}},
      {esc("\xc3\xa9"), {kEscKey, typed(0x82, 0xE9)}},
      // ESC O and ESC P alone are Alt+Shift+O and Alt+Shift+P.
      {esc("O"), {ext(0x18)}},
      {esc("P"), {ext(0x19)}},
      {esc("O\r"), {ext(0x18), ch(13)}},
      {esc("Px"), {ext(0x19), ch('x')}},
      {esc("P") + csi("B"), {ext(0x19), kDown}},
  });
}

TEST(KeyDecoderTest, SecondKeyOfOneByteIsDueAtOnce) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed(0x1b, kStart).outcome, Outcome::Incomplete);
  const KeyDecoder::Result first = decoder.feed(' ', kStart + kMs);
  EXPECT_EQ(first.outcome, Outcome::Key);
  EXPECT_EQ(first.key, kEscKey);
  EXPECT_FALSE(decoder.idle());
  EXPECT_EQ(decoder.deadline(), kStart + kMs);
  // A caller that reads on without expire() still gets every key, in order.
  const KeyDecoder::Result second = decoder.feed('a', kStart + 2 * kMs);
  EXPECT_EQ(second.key, ch(' '));
  const KeyDecoder::Result third = decoder.expire();
  EXPECT_EQ(third.outcome, Outcome::Key);
  EXPECT_EQ(third.key, ch('a'));
  EXPECT_TRUE(decoder.idle());
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, SequenceSplitWithinTheTimeoutIsOneKey) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed(0x1b, kStart).outcome, Outcome::Incomplete);
  EXPECT_EQ(decoder.deadline(), kStart + KeyDecoder::kEscapeTimeoutNs);
  EXPECT_EQ(decoder.feed('[', kStart + 49 * kMs).outcome, Outcome::Incomplete);
  // The wait starts again at each byte.
  EXPECT_EQ(decoder.deadline(), kStart + 49 * kMs + KeyDecoder::kEscapeTimeoutNs);
  const KeyDecoder::Result result = decoder.feed('A', kStart + 98 * kMs);
  EXPECT_EQ(result.outcome, Outcome::Key);
  EXPECT_EQ(result.key, kUp);
  EXPECT_TRUE(decoder.idle());
}

TEST(KeyDecoderTest, SequenceSplitPastTheTimeoutIsEscThenCharacters) {
  KeyDecoder decoder;
  decoder.feed(0x1b, kStart);
  // The caller's wait for the deadline passes with no byte.
  ASSERT_LT(*decoder.deadline(), kStart + 51 * kMs);
  const KeyDecoder::Result expired = decoder.expire();
  EXPECT_EQ(expired.outcome, Outcome::Key);
  EXPECT_EQ(expired.key, kEscKey);
  EXPECT_TRUE(decoder.idle());
  EXPECT_EQ(feed_all(decoder, "[A", kStart + 51 * kMs), (std::vector<KeyEntry>{ch('['), ch('A')}));
}

TEST(KeyDecoderTest, LateByteWithoutExpireStillEndsTheEsc) {
  KeyDecoder decoder;
  decoder.feed(0x1b, kStart);
  EXPECT_EQ(feed_all(decoder, "[A", kStart + 51 * kMs),
            (std::vector<KeyEntry>{kEscKey, ch('['), ch('A')}));
  EXPECT_TRUE(decoder.idle());
}

TEST(KeyDecoderTest, ExpireDropsAnIncompleteSequenceWhole) {
  for (const std::string& partial : {csi(""), csi("1;5"), ss3("5"), esc("]0;ti"), std::string("\xe2\x94")}) {
    KeyDecoder decoder;
    EXPECT_EQ(feed_all(decoder, partial), std::vector<KeyEntry>{}) << testing::PrintToString(partial);
    ASSERT_TRUE(decoder.deadline().has_value());
    EXPECT_EQ(decoder.expire().outcome, Outcome::Drop);
    EXPECT_TRUE(decoder.idle());
    EXPECT_EQ(feed_all(decoder, "x", kStart + 51 * kMs), std::vector<KeyEntry>{ch('x')});
  }
}

TEST(KeyDecoderTest, UtfEightSplitPastTheTimeoutIsDropped) {
  KeyDecoder decoder;
  decoder.feed(0xc3, kStart);
  decoder.expire();
  EXPECT_EQ(feed_all(decoder, "\xa9", kStart + 51 * kMs), std::vector<KeyEntry>{});
  KeyDecoder in_time;
  in_time.feed(0xc3, kStart);
  EXPECT_EQ(feed_all(in_time, "\xa9", kStart + 49 * kMs), std::vector<KeyEntry>{typed(0x82, 0xE9)});
}

TEST(KeyDecoderTest, IdleDecoderHasNothingToExpire) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.idle());
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.expire().outcome, Outcome::Drop);
  EXPECT_TRUE(decoder.idle());
}

TEST(KeyDecoderTest, UnknownAndMalformedSequencesAreDroppedWhole) {
  const std::string unknown[] = {
      csi("y"), csi("99~"), csi("16~"), csi("22~"), csi("0~"), csi("200;5~"),
      csi("I"), csi("O"),                    // focus in and out
      csi("12;40R"), csi("1;40R"),           // cursor position reports
      csi("?1;2c"), csi(">41;320;0c"),       // device attributes
      csi("<0;10;5M"), csi("?1;2$y"),        // a mouse button pressed (its release is the entry), a mode report
      csi("1;99A"), csi("1;0A"), csi("1;5;7A"), csi("1;2;0~"),
      csi("2;5A"), csi(";5A"), csi("1;5M"),
      csi("1234~"), csi(std::string(100, '1') + "~"), csi(std::string(40, ';') + "A"),
      csi("1 q"), csi("[Z"), csi("[1"),
      ss3("z"), ss3("E"), ss3("1;5z"), ss3("9~"),
      esc("]11;rgb:0000/0000/0000\x07"), esc("]0;title\x1b\\"),
      esc("P1$r0m\x1b\\"), esc("P>|term(1.0)\x1b\\"), esc("_Gi=1;OK\x1b\\"), esc("^x\x07"),
      csi("201~"),  // a paste end with no paste
  };
  for (const std::string& bytes : unknown) {
    EXPECT_EQ(decode(bytes + "x"), std::vector<KeyEntry>{ch('x')}) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoderTest, ReportsWithAFixedPayloadAreDroppedWithTheirPayload) {
  expect_keys({
      // X10 mouse report: button, column, row, each 32 + the value.
      {csi("M") + " !!" + "x", {ch('x')}},
      {csi("M") + "#\xff\xc3" + "x", {mouse(3), ch('x')}},  // values past 95 are high bytes, not UTF-8
      {csi("M") + "a" + csi("M") + "bcd" + "x", {mouse(66), ch('x')}},  // "a" then the next report's ESC: cut short
      {csi("M") + " \r", {ch(13)}},                 // a control byte cuts the payload short
      {csi("M") + "  " + csi("A"), {kUp}},
      // Highlight tracking ends: two and six payload bytes.
      {csi("t") + "!!" + "x", {ch('x')}},
      {csi("T") + "!!\"\"##" + "x", {ch('x')}},
      // With parameters the same final bytes carry no payload.
      {csi("1;2M") + "ab", {ch('a'), ch('b')}},
      {csi("2T") + "ab", {ch('a'), ch('b')}},
  });
  // A payload that stops short is dropped at the timeout, and the next byte is a key.
  KeyDecoder decoder;
  EXPECT_EQ(feed_all(decoder, csi("M") + " !"), std::vector<KeyEntry>{});
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(decoder.expire().outcome, Outcome::Drop);
  EXPECT_EQ(feed_all(decoder, "b", kStart + 100 * kMs), std::vector<KeyEntry>{ch('b')});
}

// A click is one entry, at its release, so nothing of it is left unread; a
// turn of the wheel is one; motion is none; modifiers do not matter. Both
// forms: SGR (CSI < b;x;y M/m) and the old CSI M with three bytes.
TEST(KeyDecoderTest, MouseReportsAreEntriesAtAReleaseOrAWheelTurn) {
  expect_keys({
      {csi("<0;10;5M") + csi("<0;10;5m"), {mouse(0)}},
      {csi("<2;1;1M") + csi("<2;1;1m"), {mouse(2)}},
      {csi("<16;80;25m"), {mouse(0)}},  // Ctrl held
      {csi("<64;3;3M") + csi("<65;3;3M"), {mouse(64), mouse(65)}},
      {csi("<32;4;4M") + csi("<35;4;4M") + "x", {ch('x')}},  // a drag, a move
      {csi("<64;3;3m") + "x", {ch('x')}},                     // no wheel is let go
      {csi("<0;10m") + csi("<;1;1m") + "y", {mouse(0), ch('y')}},  // short, then no button
      {csi("M") + " !!" + csi("M") + "#!!", {mouse(3)}},  // the old form: pressed, released
      {csi("M") + "`!!" + csi("M") + "a!!", {mouse(64), mouse(65)}},
      {csi("M") + "@!!" + "x", {ch('x')}},  // motion
      // Inside a paste a report is text, which a paste never types as keys.
      {csi("200~") + csi("<0;1;1m") + csi("M") + "#!!" + csi("201~") + kInputEmpty + "z", {ch('z')}},
  });
}

TEST(KeyDecoderTest, ByteThatCannotContinueASequenceIsReadOnItsOwn) {
  expect_keys({
      {csi("1\r"), {ch(13)}},
      {csi("1;") + csi("A"), {kUp}},
      {csi("\xc3\xa9"), {typed(0x82, 0xE9)}},
      {ss3("5\x7f"), {ch(8)}},
      {csi("[\t"), {ch(9)}},
      // A string abandoned for the sequence that follows it.
      {esc("]0;title") + csi("B"), {kDown}},
  });
}

TEST(KeyDecoderTest, UtfEightIsMappedToCodePage437) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<KeyEntry> keys;
  };
  const Case cases[] = {
      {"e acute", "\xc3\xa9", {typed(0x82, 0xE9)}},
      {"u diaeresis", "\xc3\xbc", {typed(0x81, 0xFC)}},
      {"pound sign", "\xc2\xa3", {typed(0x9C, 0xA3)}},
      {"no-break space", "\xc2\xa0", {typed(0xFF, 0xA0)}},
      {"box drawing", "\xe2\x94\x80", {typed(0xC4, 0x2500)}},
      {"full block", "\xe2\x96\x88", {typed(0xDB, 0x2588)}},
      {"Greek beta, the sharp s's code", "\xce\xb2", {typed(0xE1, 0x3B2)}},
      {"house", "\xe2\x8c\x82", {typed(0x7F, 0x2302)}},
      {"euro sign, no glyph: text alone", "\xe2\x82\xac", {text(0x20AC)}},
      {"Cyrillic, no glyph", "\xd0\xb6", {text(0x436)}},
      {"emoji, no glyph", "\xf0\x9f\x98\x80", {text(0x1F600)}},
      {"C1 control", "\xc2\x9b", {}},
      {"heart, the glyph of Ctrl+C: text alone", "\xe2\x99\xa5", {text(0x2665)}},
      {"left arrow, the glyph of Esc: text alone", "\xe2\x86\x90", {text(0x2190)}},
      {"overlong NUL", "\xc0\x80", {}},
      {"overlong slash", "\xc1\xaf", {}},
      {"overlong three bytes", "\xe0\x80\xaf", {}},
      {"overlong four bytes", "\xf0\x80\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"invalid lead", "\xf8\x88\x80\x80\x80", {}},
      {"stray continuation", "\x80\xbf", {}},
      {"truncated, then ASCII", "\xc3" "a", {ch('a')}},
      {"truncated three bytes, then ASCII", "\xe2\x94" "a", {ch('a')}},
      {"truncated, then a sequence", "\xe2" "\x1b[A", {kUp}},
      {"truncated, then another letter", "\xe2\xc3\xa9", {typed(0x82, 0xE9)}},
      {"latin-1 byte alone", "caf\xe9!", {ch('c'), ch('a'), ch('f'), ch('!')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes + "x"), [&] {
      std::vector<KeyEntry> keys = c.keys;
      keys.push_back(ch('x'));
      return keys;
    }()) << c.what;
  }
}

TEST(KeyDecoderTest, PastedTextArrivesAsCharacters) {
  const std::string paste = csi("200~") + "a" + csi("A") + "b\r" + esc("q") + "\xc3\xa9" +
                            ss3("P") + csi("200~") + csi("201~") + kInputEmpty + csi("A");
  EXPECT_EQ(decode(paste),
            (std::vector<KeyEntry>{pasted('a'), pasted('b'), pasted(' '), pasted('q'), pasted(0x82, 0xE9), kUp}))
      << "marked pasted between the markers, a key again after them";
}

// Pasted control bytes press no key: a line end (CR, LF or CR LF) or a Tab
// is one blank, every other control byte is dropped. After the paste the
// same bytes are keys again.
TEST(KeyDecoderTest, PastedControlsAreBlanksOrNothing) {
  struct Case {
    const char* what;
    std::string pasted;
    std::string text;  // the characters that arrive
  };
  const Case cases[] = {
      {"Ctrl+C inside", "ab\x03" "cd", "abcd"},
      {"two lines, CR", "line1\rline2", "line1 line2"},
      {"two lines, LF", "line1\nline2", "line1 line2"},
      {"two lines, CR LF", "line1\r\nline2\r\n", "line1 line2 "},
      {"an empty line between", "a\n\nb", "a  b"},
      {"LF CR is two line ends", "a\n\rb", "a  b"},
      {"a Tab", "a\tb", "a b"},
      {"Backspace, DEL, NUL, Ctrl+Z, Ctrl+\\", std::string("a\x08\x7f\x00\x1a\x1c" "b", 7), "ab"},
      {"Esc alone", "a\x1b" "b", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyEntry> text;
    for (char byte : std::string(c.text)) text.push_back(pasted(static_cast<uint8_t>(byte)));
    text.push_back(ch(13));
    text.push_back(ch(3));
    EXPECT_EQ(decode(csi("200~") + c.pasted + csi("201~") + kInputEmpty + "\r\x03"), text);
  }
}

TEST(KeyDecoderTest, LoneEscInsidePasteIsDropped) {
  KeyDecoder decoder;
  EXPECT_EQ(feed_all(decoder, csi("200~") + "a\x1b"), std::vector<KeyEntry>{pasted('a')});
  EXPECT_EQ(decoder.expire().outcome, Outcome::Drop);
  // Still pasting: an arrow sequence is not a key yet.
  EXPECT_EQ(feed_all(decoder, csi("B") + "\x1b\x1b" + "b" + csi("201~") + kInputEmpty + "\x1b"),
            std::vector<KeyEntry>{pasted('b')});
  const KeyDecoder::Result after = decoder.expire();
  EXPECT_EQ(after.outcome, Outcome::Key);
  EXPECT_EQ(after.key, kEscKey);
}

// A terminal that passes ESC through lets pasted text hold ESC [ 2 0 1 ~;
// its own end marker comes last in the same burst. What follows a marker
// before the input is found empty is still pasted: no Enter, no Ctrl+C.
TEST(KeyDecoderTest, AFalseEndMarkerInsideAPasteEndsNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<KeyEntry> keys;
  };
  const std::string start = csi("200~"), end = csi("201~");
  const Case cases[] = {
      {"a false marker, the rest in the same burst", start + "a" + end + "b\r\x03" + end + kInputEmpty + "\r",
       {pasted('a'), pasted('b'), pasted(' '), ch(13)}},
      {"two false markers", start + "a" + end + "b" + end + "c" + end + kInputEmpty + "\x03",
       {pasted('a'), pasted('b'), pasted('c'), ch(3)}},
      {"a key sequence after a false marker", start + end + csi("A") + "\x1b" + "x" + end + kInputEmpty + csi("A"),
       {pasted('x'), kUp}},
      {"the input empty right after the marker: typed keys act", start + "a" + end + kInputEmpty + "b\r",
       {pasted('a'), ch('b'), ch(13)}},
      {"a new paste in the marker's burst", start + "a" + end + start + "b" + kInputEmpty + "\r" + end + kInputEmpty + "\r",
       {pasted('a'), pasted('b'), pasted(' '), ch(13)}},
      {"a false marker, the rest in pieces of one write", start + "a" + end + "b" + kPieceGap + "c\r" + kPieceGap + end + kInputEmpty + "\r",
       {pasted('a'), pasted('b'), pasted('c'), pasted(' '), ch(13)}},
      {"the end marker split across reads", start + "a" + end.substr(0, 4) + kPieceGap + end.substr(4) + "b" + kInputEmpty + "\r",
       {pasted('a'), pasted('b'), ch(13)}},
      {"a start marker inside the paste", start + "a" + start + "b\r" + end + kInputEmpty + "\r",
       {pasted('a'), pasted('b'), pasted(' '), ch(13)}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoderTest, APasteIsOverWhenTheInputStaysEmptyForItsTimeLimit) {
  struct Case {
    const char* what;
    std::optional<int64_t> empty_after_ns;  // when the caller found no input after "a"; nullopt: never
    int64_t arrow_after_ns;                 // when the arrow key is read
    std::vector<KeyEntry> keys;
  };
  const Case cases[] = {
      {"empty, within the limit: still pasted text", 0, KeyDecoder::kPasteTimeoutNs, {}},
      {"empty, past the limit: a key again", 0, KeyDecoder::kPasteTimeoutNs + 1, {kUp}},
      {"empty only later: the limit counts from then", 300 * kMs, KeyDecoder::kPasteTimeoutNs + 300 * kMs, {}},
      {"never empty (read late, the paste still waiting): still pasted text", std::nullopt, 60'000 * kMs, {}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.pasting(kStart)) << c.what;
    EXPECT_EQ(feed_all(decoder, csi("200~") + "a"), std::vector<KeyEntry>{pasted('a')}) << c.what;
    EXPECT_TRUE(decoder.pasting(kStart)) << c.what;
    EXPECT_EQ(decoder.paste_deadline(), std::nullopt) << c.what;
    if (c.empty_after_ns) {
      decoder.note_input_empty(kStart + *c.empty_after_ns);
      decoder.note_input_empty(kStart + *c.empty_after_ns + 100 * kMs);  // the first look counts
      EXPECT_EQ(decoder.paste_deadline(), kStart + *c.empty_after_ns + KeyDecoder::kPasteTimeoutNs) << c.what;
    }
    EXPECT_EQ(feed_all(decoder, csi("A"), kStart + c.arrow_after_ns), c.keys) << c.what;
  }
  // A pasted byte starts the count afresh; the end marker ends the paste once
  // the input has stayed empty for a short while after it (both sides).
  KeyDecoder decoder;
  feed_all(decoder, csi("200~"));
  decoder.note_input_empty(kStart);
  feed_all(decoder, "b", kStart + 300 * kMs);
  EXPECT_EQ(decoder.paste_deadline(), std::nullopt);
  EXPECT_TRUE(decoder.pasting(kStart + 10'000 * kMs));
  feed_all(decoder, csi("201~"), kStart + 600 * kMs);
  EXPECT_TRUE(decoder.pasting(kStart + 600 * kMs)) << "the end marker's burst is still the paste's";
  decoder.note_input_empty(kStart + 600 * kMs);
  const int64_t quiet_end = kStart + 600 * kMs + KeyDecoder::kPasteEndQuietNs;
  EXPECT_EQ(decoder.paste_deadline(), quiet_end);
  EXPECT_TRUE(decoder.pasting(quiet_end)) << "a gap between two pieces of the paste";
  EXPECT_FALSE(decoder.pasting(quiet_end + 1));
  EXPECT_EQ(feed_all(decoder, "c", quiet_end + 1), std::vector<KeyEntry>{ch('c')});
  EXPECT_EQ(decoder.paste_deadline(), std::nullopt) << "no paste, nothing to count";
}

}  // namespace

namespace {

TEST(KeyDecoderTest, TheTerminalsOwnKeyStringsAreReadBesideTheTable) {
  // Strings the built-in table does not know, as a terminal's entry may list them.
  const platform::TerminalKeyString own[] = {{csi("4h"), platform::PcKey::Ins},
                                             {csi("P"), platform::PcKey::Del},
                                             {ss3("z"), platform::PcKey::End},
                                             {csi("[K"), platform::PcKey::F12}};
  KeyDecoder decoder;
  decoder.add_key_strings(own);
  struct Case {
    std::string bytes;
    std::vector<KeyEntry> keys;
  };
  for (const Case& c : {Case{csi("4h"), {ext(0x52)}}, Case{csi("P"), {ext(0x53)}}, Case{ss3("z"), {ext(0x4F)}}, Case{ss3("w"), {ch(0x37)}},
                        Case{csi("[K"), {ext(0x86)}},
                        // The built-in rows still win and keep their modifiers.
                        Case{csi("3;5~"), {ext(0x93)}}, Case{csi("A"), {kUp}},
                        // Only the exact string: a modified or longer form is unknown.
                        Case{csi("1;5P") + "x", {ext(0x5E), ch('x')}}, Case{csi("14h") + "x", {ch('x')}},
                        // Between the paste markers the strings are text like any sequence.
                        Case{csi("200~") + csi("P") + "y" + csi("201~"), {pasted('y')}}}) {
    SCOPED_TRACE(c.bytes.substr(1));
    std::vector<KeyEntry> keys = feed_all(decoder, c.bytes);
    if (!decoder.idle()) take(keys, decoder.expire());
    EXPECT_EQ(keys, c.keys);
  }
  // A decoder without them drops the same strings whole.
  EXPECT_TRUE(decode(csi("4h") + csi("P")).empty());
}

}  // namespace
