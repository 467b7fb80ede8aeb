/*
 * Drives the line editor and InputText with scripted keys or redirected bytes and compares the
 * resulting line, the screen cells, the cursor, the bells and the bytes written to standard
 * output. Keys are written in a compact notation, turned into entries by keys(), and queued on the
 * fake platform by type() or paste(); then either run() steps a LineEditor directly or InputText
 * reads a whole line. Arrival times matter: keys that come apart are handled with a wait before
 * each, while keys that come together are placed in runs. Tests that loop over cases reset the
 * console each time but keep the same platform object.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/screen.h"
#include "console/text_output.h"
#include "tests/support/console/console_fixture.h"

namespace {

using console::InputText;
using console::LineEditor;
using console::MoveCursor;
using console::PrintText;
using console::SetColor;
using console::state;
using console::Text;
using platform::CursorShape;
using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;
using testing_support::cell_at;
using testing_support::error_raised;
using testing_support::fill_page;
using testing_support::row_text;

constexpr int64_t kMillisecond = 1'000'000;

// Keys in a compact notation: a plain character stands for itself; {Name}
// for an extended key or a named character key, {^X} for Ctrl+X, {#n} for
// the character code n, {Break} for the break key.
std::vector<KeyEntry> keys(std::string_view notation) {
  // The transparent comparator std::less<> lets find() take the string_view cut from the notation
  // without building a std::string.
  static const std::map<std::string, KeyEntry, std::less<>> named = {
      {"Home", {KeyKind::Extended, 0x47}},     {"Up", {KeyKind::Extended, 0x48}},
      {"PgUp", {KeyKind::Extended, 0x49}},     {"Left", {KeyKind::Extended, 0x4B}},
      {"Right", {KeyKind::Extended, 0x4D}},    {"End", {KeyKind::Extended, 0x4F}},
      {"Down", {KeyKind::Extended, 0x50}},     {"PgDn", {KeyKind::Extended, 0x51}},
      {"Ins", {KeyKind::Extended, 0x52}},      {"Del", {KeyKind::Extended, 0x53}},
      {"CtrlLeft", {KeyKind::Extended, 0x73}}, {"CtrlRight", {KeyKind::Extended, 0x74}},
      {"CtrlEnd", {KeyKind::Extended, 0x75}},  {"CtrlPgDn", {KeyKind::Extended, 0x76}},
      {"CtrlHome", {KeyKind::Extended, 0x77}}, {"F1", {KeyKind::Extended, 0x3B}},
      {"F10", {KeyKind::Extended, 0x44}},      {"F11", {KeyKind::Extended, 0x85}},
      {"F12", {KeyKind::Extended, 0x86}},      {"AltX", {KeyKind::Extended, 0x2D}},
      {"ShiftTab", {KeyKind::Extended, 0x0F}}, {"Enter", {KeyKind::Character, 13}},
      {"Esc", {KeyKind::Character, 27}},       {"Tab", {KeyKind::Character, 9}},
      {"BS", {KeyKind::Character, 8}},         {"Break", {KeyKind::Break, 0}},
      {"Click", {KeyKind::Mouse, 0}},          {"Wheel", {KeyKind::Mouse, 65}},
  };
  std::vector<KeyEntry> out;
  for (size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != '{') {
      out.push_back({KeyKind::Character, static_cast<uint8_t>(notation[i])});
      continue;
    }
    size_t close = notation.find('}', i + 2);  // "{^}}" is not needed; "{^]}" is
    std::string_view name = notation.substr(i + 1, close - i - 1);
    i = close;
    if (name[0] == '^') {
      // Control codes lie 64 below their letter or sign: {^K} is 75 - 64 = 11 and {^]} is 93 - 64
      // = 29.
      out.push_back({KeyKind::Character, static_cast<uint8_t>(name[1] - 64)});
    } else if (name[0] == '#') {
      out.push_back({KeyKind::Character, static_cast<uint8_t>(std::stoi(std::string(name.substr(1))))});
    } else {
      auto it = named.find(name);
      // A misspelt key name fails the test that uses it, where skipping it would quietly test a
      // different key sequence.
      if (it == named.end()) throw std::invalid_argument("unknown key name " + std::string(name));
      out.push_back(it->second);
    }
  }
  return out;
}

// The text without its trailing blanks, as row_text() gives rows.
std::string trim_right(std::string s) {
  // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Holds the script clock and the checks shared by the editor tests. type() and paste() only queue
// keys and return how many, a count that run() needs as its number of steps; tests that go through
// InputText ignore it.
class LineInputTest : public testing_support::ConsoleTest {
 protected:
  // Scripts keys that arrive one by one (each after the editor has caught up).
  size_t type(std::string_view notation) {
    std::vector<KeyEntry> entries = keys(notation);
    // The time is raised before each key, so no two keys of a script share a moment and the editor
    // runs dry, and waits, between them.
    for (const KeyEntry& key : entries) fake->add_key(key, next_at_ += kMillisecond);
    return entries.size();
  }
  // Scripts keys that arrive all at once, as a paste does.
  size_t paste(std::string_view notation) {
    std::vector<KeyEntry> entries = keys(notation);
    next_at_ += kMillisecond;
    // One time for the whole group makes every key available as soon as the first is, which is
    // what lets the editor gather them into runs.
    for (const KeyEntry& key : entries) fake->add_key(key, next_at_);
    return entries.size();
  }
  // Runs the editor over `count` scripted keys and places what is pending.
  static void run(LineEditor& editor, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // A finished line ends the loop early, and then nothing is left to place.
      if (console::editor_step(editor)) return;
    }
    // Characters that arrived together may still be held back as a run when the last key has been
    // read; without this call the line and the screen would lack them.
    console::editor_place_run(editor);
  }
  static int row() { return state().screen.cursor_row; }
  static int column() { return state().screen.cursor_column; }

  // The cells from the field start on hold the line, then blanks to the end
  // of the text window; the cursor stands on the cell of the cursor index.
  static void expect_screen_shows(const LineEditor& e, const std::string& context) {
    // A zero-based index into the page: a field at row 5, column 3 starts at 4 * 80 + 2 = 322.
    // With a cursor index of 2 the cursor cell is 324, which the code below turns back into row 5,
    // column 5.
    int first = (e.field_start.row - 1) * console::kColumns + (e.field_start.column - 1);
    const auto& page = state().screen.pages[0];
    std::string shown;
    // Reading on to the end of row 24 also catches characters left behind by a line that became
    // shorter. Row 25 is outside the text window and is not looked at.
    for (int i = first; i < 24 * console::kColumns; ++i) shown.push_back(static_cast<char>(page[i].ch));
    EXPECT_EQ(trim_right(shown), trim_right(e.line)) << context;
    int cursor = first + static_cast<int>(e.cursor_index);
    EXPECT_EQ(row(), cursor / console::kColumns + 1) << context;
    EXPECT_EQ(column(), cursor % console::kColumns + 1) << context;
  }

  // Arrival time of the last scripted key, in nanoseconds. It only grows, also across the cases of
  // one test, so keys scripted later arrive after those scripted earlier.
  int64_t next_at_ = 0;
};

// --- the editor's keys ---------------------------------------------------

TEST_F(LineInputTest, EditorKeyTable) {
  struct Case {
    std::string keys;
    std::string line;
    size_t index;
    bool insert;
    int bells;
  };
  // Each row gives the line, cursor index, insert mode and number of bells after all its keys. In
  // "abcde{Tab}x" the tab fills index 5 up to the stop at 8 and the x lands there, for a length of
  // 9. In "one two  three" the word starts are 0, 4 and 9, and a further step to the right goes to
  // the end, 14.
  const Case cases[] = {
      {"abc", "abc", 3, false, 0},
      {"abc{Left}{Left}X", "aXc", 2, false, 0},               // overwrite
      {"abc{Home}{Ins}XY", "XYabc", 2, true, 0},              // insert
      {"abc{Home}{Ins}{Ins}XY", "XYc", 2, false, 0},
      {"abc{Home}{^R}X", "Xabc", 1, true, 0},
      {"abc{^K}Z", "Zbc", 1, false, 0},                       // Ctrl+K is Home
      {"abc{Home}{End}d", "abcd", 4, false, 0},
      {"abc{Home}{^N}d", "abcd", 4, false, 0},                // Ctrl+N is End
      {"abc{Left}{Left}{Left}{Left}", "abc", 0, false, 0},    // Left at 0: no bell
      {"abc{^]}", "abc", 2, false, 0},                        // Ctrl+] is Left
      {"abc{Home}{Right}{^\\}", "abc", 2, false, 0},          // Ctrl+\ is Right
      {"ab{Right}", "ab ", 3, false, 0},                      // Right at the end types a blank
      {"ab{Right}c", "ab c", 4, false, 0},
      {"abc{BS}", "ab", 2, false, 0},
      {"abc{Left}{^H}", "ac", 1, false, 0},
      {"abc{Home}{BS}", "bc", 0, false, 0},                   // index 0: the character under the cursor
      {"{BS}", "", 0, false, 0},
      {"abc{Home}{Del}", "bc", 0, false, 0},
      {"abc{Del}", "abc", 3, false, 0},                       // after the last character: nothing
      {"abc{Esc}", "", 0, false, 0},
      {"abc{Esc}x", "x", 1, false, 0},
      {"abc{^U}", "", 0, false, 0},
      {"abcdef{Left}{Left}{Left}{CtrlEnd}", "abc", 3, false, 0},
      {"abcdef{Home}{Right}{^E}", "a", 1, false, 0},
      {"one two  three{Home}{CtrlRight}", "one two  three", 4, false, 0},
      {"one two  three{Home}{CtrlRight}{^F}", "one two  three", 9, false, 0},
      {"one two  three{Home}{^F}{^F}{^F}", "one two  three", 14, false, 0},
      {"one two  three{CtrlLeft}", "one two  three", 9, false, 0},
      {"one two  three{CtrlLeft}{^B}", "one two  three", 4, false, 0},
      {"one two{Left}{CtrlLeft}", "one two", 4, false, 0},    // from inside a word: its start
      {"one, two{^B}{^B}{^B}", "one, two", 0, false, 0},
      {"ab_cd{CtrlLeft}", "ab_cd", 3, false, 0},              // "_" separates words
      {"caf{#233}s{CtrlLeft}", "caf\xE9s", 4, false, 0},      // so do codes 128-255
      {"abcde{Tab}x", "abcde   x", 9, false, 0},              // stops from the line start
      {"abcdefgh{Tab}", "abcdefgh        ", 16, false, 0},
      {"{^I}", "        ", 8, false, 0},
      {"abc{Home}{Ins}{Tab}", "        abc", 8, true, 0},
      {"ab{Up}{Down}{PgUp}{PgDn}{^L}{CtrlHome}{CtrlPgDn}{AltX}{ShiftTab}{^G}{^^}{^_}", "ab", 2, false, 12},
      {"ab{F1}{F10}{F11}{F12}", "ab", 2, false, 0},          // ignored without a sound
      {"abc{Home}{Ins}{Click}{Wheel}{Wheel}X", "Xabc", 1, true, 0},  // the mouse changes nothing
      {"ab{^J}c", "abc", 3, false, 0},                        // Ctrl+J (Ctrl+Enter) does nothing
      {"{^A}{^D}{^O}{^P}{^Q}{^S}{^V}{^W}{^X}{^Y}{^Z}{#127}",
       "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A\x7F", 12, false, 0},
      {"{#200}{#255} ", "\xC8\xFF ", 3, false, 0},
  };
  for (const Case& c : cases) {
    console::ResetConsole(*fake);
    console::InitConsole();
    // Starting in column 3 separates tab stops counted from the line start, as expected here, from
    // stops counted in screen columns.
    MoveCursor(5, 3);
    LineEditor e = console::editor_start();
    run(e, type(c.keys));
    EXPECT_EQ(e.line, c.line) << c.keys;
    EXPECT_EQ(e.cursor_index, c.index) << c.keys;
    EXPECT_EQ(e.insert_mode, c.insert) << c.keys;
    EXPECT_EQ(fake->beeps, c.bells) << c.keys;
    expect_screen_shows(e, c.keys);
    // The counter belongs to the platform object that all cases share, so the 12 bells of one row
    // must not be counted in the next.
    fake->beeps = 0;
  }
}

TEST_F(LineInputTest, WhichKeysEndInsertMode) {
  struct Case {
    std::string key;
    bool insert_after;
  };
  const Case cases[] = {
      {"{Home}", false}, {"{End}", false},      {"{Left}", false},  {"{Right}", false},
      {"{Esc}", false},  {"{^U}", false},       {"{CtrlEnd}", false}, {"{^E}", false},
      {"{CtrlLeft}", false}, {"{CtrlRight}", false}, {"{^B}", false}, {"{^F}", false},
      {"{^K}", false},   {"{^N}", false},       {"{^]}", false},    {"{^\\}", false},
      {"{^J}", false},   {"{Ins}", false},
      {"{BS}", true},    {"{Del}", true},       {"{Tab}", true},    {"{^T}", true},
      {"{F1}", true},    {"{Up}", true},        {"x", true},        {"{^A}", true},
  };
  for (const Case& c : cases) {
    console::ResetConsole(*fake);
    console::InitConsole();
    LineEditor e = console::editor_start();
    // The three steps left put the cursor at index 3 of 6, so each tested key has text on both
    // sides to work on. Insert mode is switched on last because {Left} itself ends it.
    run(e, type("abcdef{Left}{Left}{Left}{Ins}" + c.key));
    EXPECT_EQ(e.insert_mode, c.insert_after) << c.key;
  }
  // Enter finishes the line with insert mode off.
  console::ResetConsole(*fake);
  console::InitConsole();
  LineEditor e = console::editor_start();
  type("{Ins}{Enter}");
  // The first step takes {Ins} and reports that the line goes on; the second takes Enter and
  // reports that it is finished.
  EXPECT_FALSE(console::editor_step(e));
  EXPECT_TRUE(console::editor_step(e));
  EXPECT_FALSE(e.insert_mode);
}

TEST_F(LineInputTest, TheCursorShowsTheModeOnlyWhileTheEditorWaits) {
  LineEditor e = console::editor_start();
  type("a{Ins}b{Enter}");
  // One shape for each of the waits before a, {Ins}, b and Enter. The wait for {Ins} still shows
  // the underline, since the mode changes only once that key has been handled.
  const CursorShape shown_while_waiting[] = {CursorShape::Underline, CursorShape::Underline,
                                             CursorShape::LowerHalf, CursorShape::LowerHalf};
  for (CursorShape shape : shown_while_waiting) {
    int presents = fake->presents;
    console::editor_step(e);
    EXPECT_EQ(fake->presents, presents + 1) << "the screen is shown when the editor waits";
    EXPECT_EQ(fake->shown_cursor, shape);
    EXPECT_EQ(state().screen.editor_cursor, CursorShape::Hidden) << "hidden again after the key";
  }
  EXPECT_EQ(e.line, "ab");
}

TEST_F(LineInputTest, TheLineHoldsAtMost255Characters) {
  LineEditor e = console::editor_start();
  run(e, type(std::string(255, 'a') + "b"));
  EXPECT_EQ(e.line, std::string(255, 'a')) << "the 256th character is refused";
  EXPECT_EQ(fake->beeps, 1);
  // Overwriting is still possible on a full line; growing is not.
  run(e, type("{Home}Z{End}{Tab}{Home}{Ins}q"));
  EXPECT_EQ(e.line, "Z" + std::string(254, 'a'));
  EXPECT_EQ(fake->beeps, 3);
  expect_screen_shows(e, "full line");
}

TEST_F(LineInputTest, ARunThatWouldPassTheLimitIsRefusedWholeWithOneBell) {
  LineEditor e = console::editor_start();
  run(e, paste(std::string(250, 'a')));
  // 250 + 7 would be 257, so not even the five characters that would fit are taken. The next paste
  // of exactly five fills the line to 255.
  run(e, paste("bcdefgh"));
  EXPECT_EQ(e.line.size(), 250u);
  EXPECT_EQ(fake->beeps, 1);
  run(e, paste("bcdef"));
  EXPECT_EQ(e.line, std::string(250, 'a') + "bcdef");
  // In overwrite mode only the growth counts.
  run(e, paste("{Left}{Left}xyz"));
  EXPECT_EQ(fake->beeps, 2);
  run(e, paste("xy"));
  EXPECT_EQ(e.line, std::string(250, 'a') + "bcdxy");
  EXPECT_EQ(fake->beeps, 2);
}

TEST_F(LineInputTest, ControlCodesInTheLineShowAsGlyphs) {
  MoveCursor(7, 10);
  LineEditor e = console::editor_start();
  run(e, type("{^A}{^D}{#127}{^Z}"));
  // Each code is stored as the character of one cell and moves the cursor one column, where
  // printing might have acted on it as a control code.
  EXPECT_EQ(cell_at(7, 10).ch, 1);
  EXPECT_EQ(cell_at(7, 11).ch, 4);
  EXPECT_EQ(cell_at(7, 12).ch, 127);
  EXPECT_EQ(cell_at(7, 13).ch, 26);
  EXPECT_EQ(column(), 14);
  EXPECT_EQ(fake->beeps, 0);
}

// Every edit of a line that spans rows leaves exactly the line on the screen
// and the cursor on the cell of its index.
TEST_F(LineInputTest, AMultiRowLineStaysInStepWithTheScreen) {
  MoveCursor(3, 1);
  PrintText(": ");
  LineEditor e = console::editor_start();
  // The first text has 92 characters: 78 fit on row 3 after the prompt and 14 go on to row 4. Each
  // later edit works on the line and cursor that the one before left, so the order is part of the
  // test.
  const char* edits[] = {
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrst",
      "{Home}{Ins}XY", "{End}", "{Left}{Left}{Left}{Left}{Left}", "{BS}{BS}{BS}", "{CtrlLeft}", "{Del}",
      "{Tab}", "{Home}{Ins}{Tab}", "{CtrlRight}{CtrlRight}", "{CtrlEnd}", "{End}{BS}", "{Home}{Del}",
      "{Esc}", "short",
  };
  for (const char* edit : edits) {
    run(e, type(edit));
    expect_screen_shows(e, edit);
  }
  EXPECT_EQ(e.line, "short");
}

// --- typed ahead -----------------------------------------------------------

TEST_F(LineInputTest, APasteIsPlacedInRunsOf16WithOneRedrawEach) {
  MoveCursor(3, 1);
  PrintText(": ");
  std::string first(100, ' '), second(100, ' ');
  for (size_t i = 0; i < 100; ++i) {
    first[i] = static_cast<char>('a' + i % 26);
    second[i] = static_cast<char>('0' + i % 10);
  }
  LineEditor e = console::editor_start();
  // Two steps left from 100 give index 98, and the backspace removes the character at 97. The
  // second hundred then overwrites the two characters that remain there, so 97 + 100 characters
  // are left.
  run(e, paste(first + "{Left}{Left}{BS}" + second));
  EXPECT_EQ(e.line, first.substr(0, 97) + second);
  // 100 characters are 7 runs, the backspace 1, the next 100 another 7.
  EXPECT_EQ(e.redraws, 15);
  EXPECT_EQ(fake->presents, 1) << "only the first wait, before the paste arrived, showed the screen";
  expect_screen_shows(e, "after the paste");
}

TEST_F(LineInputTest, APasteThroughInputTextGivesTheLineAndScreen) {
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('A' + i % 26));
  paste(text.substr(0, 200) + "{Enter}");
  EXPECT_EQ(InputText(": ").str(), text.substr(0, 200));
  // After the two columns of the prompt, the 200 characters split into 78, 80 and 42 over three
  // rows.
  EXPECT_EQ(row_text(1), ": " + text.substr(0, 78));
  EXPECT_EQ(row_text(2), text.substr(78, 80));
  EXPECT_EQ(row_text(3), text.substr(158, 42));
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(fake->presents, 1);
}

// --- screens of InputText ----------------------------------------------------

TEST_F(LineInputTest, PromptAndTypingInTheCurrentColour) {
  MoveCursor(15, 1);
  SetColor(14, 1);
  type("hi{Enter}");
  EXPECT_EQ(InputText(": ").str(), "hi");
  EXPECT_EQ(row_text(15), ": hi");
  // The attribute holds the background in the high four bits and the foreground in the low four:
  // colour 14 on 1 is 1 * 16 + 14 = 0x1E. Columns 1 to 4 cover both the prompt and the typed text.
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(cell_at(15, col).attr, 0x1E) << col;
  EXPECT_EQ(fake->shown_cursor_row, 15);
  EXPECT_EQ(fake->shown_cursor_column, 5) << "waiting for Enter after two characters from column 3";
  EXPECT_EQ(row(), 16);
  EXPECT_EQ(column(), 1);
  EXPECT_EQ(state().screen.editor_cursor, CursorShape::Hidden);
}

TEST_F(LineInputTest, ThePromptWrapsWithoutTheFitRule) {
  // The dots show which cells were written, because a blank written by the editor differs from a
  // cell left alone.
  fill_page('.', 7);
  MoveCursor(3, 79);
  type("x{Enter}");
  EXPECT_EQ(InputText("abc: ").str(), "x");
  // Only columns 79 and 80 are free, so the prompt is split after "ab" and its rest starts row 4,
  // instead of the whole prompt moving down.
  EXPECT_EQ(row_text(3).substr(76), "..ab");
  EXPECT_EQ(row_text(4).substr(0, 6), "c: x..");
}

TEST_F(LineInputTest, APromptEndingInTheLastColumnWrapsBeforeTyping) {
  fill_page('.', 7);
  MoveCursor(3, 79);
  type("{Enter}");
  EXPECT_EQ(InputText(": ").str(), "");
  EXPECT_EQ(row_text(3).substr(78), ":");
  EXPECT_EQ(row_text(4).substr(0, 3), " ..") << "the wrap writes a blank where the cursor goes";
  EXPECT_EQ(fake->shown_cursor_row, 4);
  EXPECT_EQ(fake->shown_cursor_column, 1);
  // The wrap has already moved the field to row 4, so Enter goes on from there and not from the
  // row of the colon.
  EXPECT_EQ(row(), 5);
}

TEST_F(LineInputTest, RedoFromStartPlacement) {
  fill_page('.', 7);
  MoveCursor(5, 1);
  // The comma makes the first answer two fields, which is rejected; the quotes make the second
  // answer one field, and they are not part of the result.
  type("Hello, world{Enter}\"Hello, world\"{Enter}");
  EXPECT_EQ(InputText(": ").str(), "Hello, world");
  EXPECT_EQ(row_text(5), ": Hello, world" + std::string(66, '.'));
  EXPECT_EQ(row_text(6), std::string(80, '.')) << "a row left as it was";
  EXPECT_EQ(row_text(7), "Redo from start" + std::string(65, '.'));
  EXPECT_EQ(row_text(8).substr(0, 17), ": \"Hello, world\".");
  // Enter leaves row 5 for row 6, the message skips that row and stands on row 7, the prompt comes
  // back on row 8, and the second Enter ends on row 9.
  EXPECT_EQ(row(), 9);
  EXPECT_EQ(column(), 1);
}

TEST_F(LineInputTest, ALineEndingInColumn80MovesTheCursorOnAtOnce) {
  fill_page('.', 7);
  MoveCursor(10, 1);
  // With the two columns of the prompt, 78 characters fill the row exactly. The cursor then waits
  // on row 11, and Enter moves it from there to row 12, leaving row 11 between the text and the
  // next output.
  std::string text(78, 'm');
  type(text);
  type("{Enter}");
  EXPECT_EQ(InputText(": ").str(), text);
  EXPECT_EQ(row_text(10), ": " + text);
  EXPECT_EQ(fake->shown_cursor_row, 11) << "while waiting for Enter";
  EXPECT_EQ(fake->shown_cursor_column, 1);
  EXPECT_EQ(row_text(11), " " + std::string(79, '.'));
  PrintText("next");
  EXPECT_EQ(row_text(12).substr(0, 5), "next.") << "two rows below the text";
}

TEST_F(LineInputTest, EnterInsideAMultiRowLineEndsTheCursorsRow) {
  MoveCursor(10, 1);
  // The text covers row 10 and 22 cells of row 11. {Home} takes the cursor back to row 10, so the
  // line end leads to row 11, which still holds the rest of the text.
  type(std::string(100, 'k') + "{Home}{Enter}");
  EXPECT_EQ(InputText(": ").str(), std::string(100, 'k'));
  EXPECT_EQ(row_text(11), std::string(22, 'k')) << "the whole line was written";
  EXPECT_EQ(row(), 11) << "the next output starts below the row where the cursor stood";
  EXPECT_EQ(column(), 1);
}

TEST_F(LineInputTest, TypingPastTheBottomRowScrollsAndEditingGoesOn) {
  for (int r = 1; r <= 23; ++r) {
    // Each row gets its number at the right edge, so the row label found at the top afterwards
    // tells how far the window scrolled.
    MoveCursor(r, 70);
    PrintText(Text(std::string_view(std::string(1, 'r').append(std::to_string(r)))));
  }
  MoveCursor(25, 1);
  PrintText("bottom");
  MoveCursor(24, 1);
  std::string text;
  for (int i = 0; i < 78; ++i) text.push_back(static_cast<char>('0' + i % 10));
  // The 78 digits fill row 24, which scrolls once and leaves the cursor on a fresh row for XYZ.
  // {Home} goes back up a row to put Q over the first digit, and after {End} the two backspaces
  // take Z and Y.
  type(text + "XYZ{Home}Q{End}{BS}{BS}{Enter}");
  EXPECT_EQ(InputText(": ").str(), "Q" + text.substr(1) + "X");
  // One scroll when the line reached column 80 of row 24, one for the line end.
  EXPECT_EQ(fake->scroll_hints, 2);
  EXPECT_EQ(row_text(1), std::string(69, ' ') + "r3");
  EXPECT_EQ(row_text(22), ": Q" + text.substr(1));
  EXPECT_EQ(row_text(23), "X");
  EXPECT_EQ(row_text(24), "");
  // Row 25 is not part of the scrolling window, so its text survives both scrolls.
  EXPECT_EQ(row_text(25), "bottom");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
}

// A prompt left on the bottom row, outside the text window: the window
// scrolls once and the line is edited on its last row, in the same columns.
TEST_F(LineInputTest, AFieldOnTheBottomRowMovesIntoTheWindow) {
  MoveCursor(25, 1);
  type("hi{Left}{Ins}x{Enter}");
  EXPECT_EQ(InputText(": ").str(), "hxi");
  EXPECT_EQ(row_text(25), ":");
  EXPECT_EQ(row_text(23), "  hxi") << "scrolled up once more by the line end";
  EXPECT_EQ(row(), 24);
}

TEST_F(LineInputTest, EscBlanksExactlyTheCellsOfAMultiRowLine) {
  fill_page('.', 7);
  MoveCursor(10, 1);
  paste(std::string(100, 'x'));
  // The 100 characters take 78 cells on row 10 and 22 on row 11. Esc has to blank just those, so
  // the dots from column 23 of row 11 must remain.
  type("{Esc}{Enter}");
  EXPECT_EQ(InputText(": ").str(), "");
  EXPECT_EQ(row_text(10), ":");
  EXPECT_EQ(row_text(11), std::string(22, ' ') + std::string(58, '.'));
  EXPECT_EQ(fake->shown_cursor_row, 10) << "the cursor at the field start";
  EXPECT_EQ(fake->shown_cursor_column, 3);
}

TEST_F(LineInputTest, CtrlTSwitchesTheFunctionKeyLineAndLeavesTheLine) {
  SetColor(15, 1);
  MoveCursor(5, 3);
  LineEditor e = console::editor_start();
  run(e, type("ab{Ins}{^T}"));
  std::string keys_row;
  // Ten labels cut or padded to 8 columns each fill the row of 80; key 10 has two digits and so
  // gets one blank fewer.
  for (int k = 1; k <= 10; ++k) keys_row += (std::to_string(k) + "       ").substr(0, 8);
  EXPECT_EQ(row_text(25), trim_right(keys_row));
  // The last column is blank but still carries 15 on 1, which shows that the row is coloured over
  // its full width.
  EXPECT_EQ(cell_at(25, 80).attr, 0x1F);
  EXPECT_TRUE(e.insert_mode);
  expect_screen_shows(e, "after Ctrl+T on");
  // A colour change between the two switches tells blanking in the current colour from blanking in
  // the colour in which the row was drawn.
  SetColor(2, 0);
  run(e, type("{^T}"));
  EXPECT_EQ(row_text(25), "");
  EXPECT_EQ(cell_at(25, 1).attr, 0x02) << "blanked in the current colour";
  expect_screen_shows(e, "after Ctrl+T off");
  EXPECT_FALSE(state().screen.function_key_line);
}

TEST_F(LineInputTest, AFieldThatCannotBeBuiltIsReportedAndAskedAgain) {
  // With room for 3, the five characters of "hello" cannot be stored but the two of "ok" can. The
  // failure is handled like a rejected answer, with an extra message before the usual one.
  console::SetTextStoreCapacity(3);
  type("hello{Enter}ok{Enter}");
  EXPECT_EQ(InputText(": ").str(), "ok");
  EXPECT_EQ(row_text(1), ": hello");
  EXPECT_EQ(row_text(2), "");
  EXPECT_EQ(row_text(3), "Out of string space");
  EXPECT_EQ(row_text(4), "Redo from start");
  EXPECT_EQ(row_text(5), ": ok");
}

// --- the roads out -----------------------------------------------------------

TEST_F(LineInputTest, BreakMovesTheCursorToTheEndAndStopsTheProgram) {
  for (const char* stop : {"{^C}", "{Break}"}) {
    console::ResetConsole(*fake);
    console::InitConsole();
    MoveCursor(8, 1);
    // {Home} leaves the cursor at column 3, so finding it at column 6, after the two of the prompt
    // and the three of the text, proves that the break moved it.
    type(std::string("abc{Home}{Ins}") + stop);
    EXPECT_THROW(InputText(": "), console::BreakRequest) << stop;
    EXPECT_EQ(row_text(8), ": abc");
    EXPECT_EQ(row(), 8);
    EXPECT_EQ(column(), 6) << stop;
    EXPECT_EQ(state().screen.editor_cursor, CursorShape::Hidden);
  }
}

TEST(LineInputProgramTest, BreakIsReportedRightAfterTheTypedText) {
  FakePlatform fake;
  fake.add_text("typed", kMillisecond);
  fake.add_extended(0x47, 2 * kMillisecond);  // Home
  fake.add_character(3, 3 * kMillisecond);    // Ctrl+C
  // Arrives long after the break, to answer the request for a key that the program makes before it
  // returns.
  fake.add_character('z', FakePlatform::kSecond);
  // The plus sign turns the lambda, which captures nothing, into an ordinary function pointer.
  int status = console::RunProgram(fake, {}, +[] {
    MoveCursor(15, 1);
    InputText(": ");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake.shown_row(15).substr(0, 15), ": typed*Break* ");
  EXPECT_EQ(fake.shown_row(16).substr(0, 31), "Hit any key to return to system");
}

TEST_F(LineInputTest, AHungUpTerminalEndsTheLineAsTheEndOfInputDoes) {
  MoveCursor(3, 1);
  fake->add_text("ab", fake->now + 1);
  fake->hang_up_at = fake->now + FakePlatform::kSecond;
  fake->add_text("c", fake->now + 2 * FakePlatform::kSecond);  // never arrives
  EXPECT_EQ(error_raised([] { InputText(": "); }), console::kInputPastEndOfFile);
  EXPECT_EQ(row_text(3), ": ab");
  // The wait lasts exactly until the hang-up at 1 s, so the character scripted for 2 s is never
  // read.
  EXPECT_EQ(fake->now, FakePlatform::kSecond);
}

// Feeds the same editor from a byte string in place of the keyboard, so bytes such as 0x1D and
// 0x08 act as the keys with those codes.
class RedirectedInputTest : public LineInputTest {
 protected:
  void redirect_stdin(std::string bytes) {
    fake->set_stdin(std::move(bytes));
    state().run.stdin_is_console = false;
  }
};

TEST_F(RedirectedInputTest, TheEndOfTheInputRaisesError62WithTheCursorAtTheEnd) {
  MoveCursor(3, 1);
  redirect_stdin("abcd\x1d\x1d");  // Ctrl+] twice: left, left
  EXPECT_EQ(error_raised([] { InputText(": "); }), console::kInputPastEndOfFile);
  EXPECT_EQ(row_text(3), ": abcd");
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(column(), 7) << "at the end of the line, not where the input left the cursor";
  EXPECT_EQ(fake->presents, 0) << "no key wait";
}

TEST_F(RedirectedInputTest, LineEnds) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;  // read before the end of the input
  };
  // A line feed ends a line by itself but is dropped right after a carriage return. In
  // "one\r\r\ntwo" the first return ends "one", the second ends an empty line, and the line feed
  // belongs to that second one. The literal in the last row is split because \x08 followed
  // directly by c would be read as one longer hex escape.
  const Case cases[] = {
      {"one\rtwo\r", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},           // Unix text
      {"one\r\ntwo\r\n", {"one", "two"}},       // a CR LF pair is one line end
      {"one\n\ntwo\n", {"one", "", "two"}},      // an empty line stays a line
      {"one\r\r\ntwo\r\n", {"one", "", "two"}},
      {"a,b\r\nok\r\n", {"ok"}},               // the pair after a rejected line too
      {"ab\x08" "c\r", {"ac"}},                 // the same keys as the keyboard
  };
  for (const Case& c : cases) {
    console::ResetConsole(*fake);
    console::InitConsole();
    // Comes after the reset, which makes the keyboard the source of input again; the typed case at
    // the end of this test relies on that.
    redirect_stdin(c.input);
    for (const std::string& line : c.lines) EXPECT_EQ(InputText(": ").str(), line) << c.input;
    EXPECT_EQ(error_raised([] { InputText(": "); }), console::kInputPastEndOfFile) << c.input;
  }
  // The same line feed typed on the keyboard still does nothing.
  console::ResetConsole(*fake);
  console::InitConsole();
  type("ab{^J}c{Enter}");
  EXPECT_EQ(InputText(": ").str(), "abc");
}

TEST_F(RedirectedInputTest, ALongLineKeepsEveryCharacterUpToTheLimit) {
  redirect_stdin(std::string(300, 'w') + "\r\n");
  EXPECT_EQ(InputText(": ").str(), std::string(255, 'w'));
  // Each of the 45 extra bytes is refused separately. Refusal in whole runs of 16 would already
  // stop the sixteenth run, since 256 passes the limit, and would lose 15 characters that fit.
  EXPECT_EQ(fake->beeps, 45) << "one bell for each byte past the limit";
}

TEST_F(RedirectedInputTest, EchoGoesToTheScreen) {
  redirect_stdin("Hello, world\r\nfine\r\n");
  EXPECT_EQ(InputText(": ").str(), "fine");
  EXPECT_EQ(row_text(1), ": Hello, world");
  EXPECT_EQ(row_text(3), "Redo from start");
  EXPECT_EQ(row_text(4), ": fine");
  EXPECT_EQ(fake->stdout_bytes, "");
}

TEST_F(LineInputTest, RedirectedOutputGetsPromptLineAndMessagesWhileTheEchoStaysOnTheScreen) {
  state().run.stdout_is_console = false;
  type("Hello, world{Enter}o{Left}{Ins}k{Enter}");
  EXPECT_EQ(InputText(": ").str(), "ko");
  // The output receives finished lines, not the keys that made them: "ko" appears once, without
  // the move and the insertion behind it. The empty line before the message matches the row
  // skipped on the screen.
  EXPECT_EQ(fake->stdout_bytes, ": Hello, world\r\n\r\nRedo from start\r\n: ko\r\n");
  // The prompt went to the redirected output, so on the screen the typed text starts in column 1
  // and the second answer follows on the next row.
  EXPECT_EQ(row_text(1), "Hello, world");
  EXPECT_EQ(row_text(2), "ko");
  EXPECT_EQ(row(), 3);
}

TEST_F(RedirectedInputTest, BothStreamsRedirectedEchoNothing) {
  fill_page('.', 7);
  MoveCursor(4, 9);
  // The backspace byte removes the o, so "Helo" becomes "Hel" and then "Help!". Editing therefore
  // still works although nothing is drawn.
  redirect_stdin("x,y\r\nHelo\x08p!\r\n");
  state().run.stdout_is_console = false;
  EXPECT_EQ(InputText(": ").str(), "Help!");
  EXPECT_EQ(fake->stdout_bytes, ": x,y\r\n\r\nRedo from start\r\n: Help!\r\n");
  // Every row still full of dots, together with the unmoved cursor below, shows that the screen
  // was not touched by prompt, echo, message or line end.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(r), std::string(80, '.')) << r;
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(column(), 9);
  EXPECT_EQ(fake->presents, 0);
}

}  // namespace
