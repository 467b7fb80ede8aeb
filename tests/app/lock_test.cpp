// The locked saver on the fake platform: the unlock panel, what it takes
// from the keyboard, the check, the waits after failures and the roads out,
// all on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/conventions.h"
#include "app/saver.h"
#include "console/errors.h"
#include "console/unlock.h"
#include "tests/app/app_run.h"
#include "tests/support/console/frame_read.h"

namespace {

using platform::AuthMessageKind;
using platform::AuthVerdict;
using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;
using testing_support::frame_attr;
using testing_support::frame_row_with;
using testing_support::frame_span;

constexpr int64_t kSecond = FakePlatform::kSecond;
constexpr int64_t kMilli = 1'000'000;

constexpr int kPromptRow = 10;
constexpr int kNotesRow = 12;
constexpr int kStatusRow = 17;

// The panel's text on a row of a frame (columns 8-73), trailing blanks cut.
std::string panel_text(const FakePlatform::ShownFrame& frame, int row) {
  std::string text = frame_span(frame, row, 8, 73);
  text.erase(text.find_last_not_of(" \xDB") + 1);  // the panel's fill is full blocks
  return text;
}

using Check = platform::FakeAuthenticator::Check;

// A scripted check, as `set` makes it.
template <typename Set>
Check check(Set set) {
  Check c;
  set(c);
  return c;
}

bool panel_shown(const FakePlatform::ShownFrame& frame) {
  return !frame_row_with(frame, "This terminal is locked by tester.").empty();
}

class LockTest : public app_testing::AppRunTest {
 protected:
  void SetUp() override { fake.locked = true; }

  // Types `text` at virtual time `at`.
  void type(std::string_view text, int64_t at) { fake.add_text(text, at); }

  // The last frame presented at or before `at`.
  const FakePlatform::ShownFrame& frame_at(int64_t at) const {
    const FakePlatform::ShownFrame* found = nullptr;
    for (const auto& frame : fake.frames) {
      if (frame.at <= at) found = &frame;
    }
    EXPECT_NE(found, nullptr) << "no frame by " << at;
    return found != nullptr ? *found : fake.frames.front();
  }

  // When the panel first closed after `after`: the time of the first frame
  // after it without the panel, or -1.
  int64_t panel_closed_at(int64_t after) const {
    for (const auto& frame : fake.frames) {
      if (frame.at > after && !panel_shown(frame)) return frame.at;
    }
    return -1;
  }
};

TEST_F(LockTest, AKeyOpensThePanelAndOnlyTheRightPasswordEndsTheSaver) {
  type("x", 1 * kSecond);
  type("wrong\r", 2 * kSecond);
  type("secret\r", 4 * kSecond);
  EXPECT_EQ(run({"back", "soon"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"wrong", "secret"}));
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{2 * kSecond, 4 * kSecond}));
  const auto& opened = frame_at(1 * kSecond);
  ASSERT_TRUE(panel_shown(opened));
  EXPECT_EQ(panel_text(opened, kPromptRow), "Password:");
  EXPECT_EQ(panel_text(opened, kStatusRow), "Enter checks the password.  Esc goes back to the saver.");
  EXPECT_TRUE(frame_row_with(opened, "BACK SOON").empty()) << "the box goes while the panel is open";
  EXPECT_EQ(frame_attr(opened, kPromptRow, 8), 0x4F) << "white on red, in the title panel's colours";
  EXPECT_EQ(panel_text(frame_at(2 * kSecond), kStatusRow), "Wrong password. Please wait.");
  EXPECT_EQ(panel_text(frame_at(3 * kSecond), kStatusRow), "Wrong password. Type the password again.");
  // The user's screen comes back, as after an unlocked saver.
  EXPECT_EQ(FakePlatform::frame_row(fake.frames.back(), 12), std::string(80, 'u'));
  EXPECT_FALSE(fake.closed_changed);
}

// Nothing typed ever shows: no frame while the password is typed, and the
// frame of the check differs from the panel's only in its status line.
TEST_F(LockTest, NothingTypedIsShownNotEvenACount) {
  type("x", 1 * kSecond);
  type("secr", 2 * kSecond);
  type("et", 3 * kSecond);
  type("\r", 4 * kSecond);
  fake.lock.script.push_back(check([](Check& c) { c.takes_ns = kSecond / 2; }));
  EXPECT_EQ(run({"hi"}), 0);
  const auto& opened = frame_at(1 * kSecond);
  const auto& checking = frame_at(4 * kSecond);
  for (const auto& frame : fake.frames) {
    EXPECT_FALSE(frame.at > 1 * kSecond && frame.at < 4 * kSecond) << "a frame at " << frame.at;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(FakePlatform::frame_row(frame, row).find("secr"), std::string::npos) << row;
    }
  }
  EXPECT_EQ(panel_text(checking, kStatusRow), "Checking the password...");
  for (int row = 1; row <= 25; ++row) {
    if (row == kStatusRow) continue;
    EXPECT_EQ(FakePlatform::frame_row(checking, row), FakePlatform::frame_row(opened, row)) << row;
  }
  EXPECT_EQ(opened.cursor, platform::CursorShape::Hidden);
}

// Keys typed before a failure's wait is over (during the check or the
// wait) are not the next password.
TEST_F(LockTest, KeysTypedAheadOfAFailureAreDropped) {
  type("x", 1 * kSecond);
  type("wrong\rsecret\r", 2 * kSecond);
  fake.lock.script.push_back(check([](Check& c) { c.takes_ns = kSecond / 2; }));
  type("y", 40 * kSecond);
  type("secret\r", 41 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"wrong", "secret"}));
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{2 * kSecond, 41 * kSecond}));
  // With nothing more typed the panel closed after its idle time.
  EXPECT_EQ(panel_closed_at(2 * kSecond), 2 * kSecond + kSecond / 2 + kSecond + console::kUnlockIdleNs);
}

// A burst of wrong passwords: each failure's wait doubles from 1 s up to
// 30 s; a password typed 1 ms before a wait ends is dropped, one typed 1 ms
// after it is checked.
TEST_F(LockTest, EachFailureWaitsLongerAndTheWaitHoldsToTheMillisecond) {
  const int64_t waits[] = {1, 2, 4, 8, 16, 30, 30};
  type("x", 1 * kSecond);
  int64_t at = 2 * kSecond;
  std::vector<int64_t> checked;
  for (int64_t wait : waits) {
    type("wrong\r", at);
    checked.push_back(at);
    const int64_t over = at + wait * kSecond;
    type("early\r", over - kMilli);
    at = over + kMilli;
  }
  type("secret\r", at);
  checked.push_back(at);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.checked_at, checked);
  std::vector<std::string> secrets(std::size(waits), "wrong");
  secrets.push_back("secret");
  EXPECT_EQ(fake.lock.secrets, secrets);
}

// The service's own wait, where it asks for more than the program's.
TEST_F(LockTest, TheServicesLongerFailDelayIsHonoured) {
  fake.lock.script.push_back(check([](Check& c) { c.delay_ns = 2500 * kMilli; }));
  type("x", 1 * kSecond);
  type("wrong\r", 2 * kSecond);
  type("early\r", 2 * kSecond + 2499 * kMilli);
  type("secret\r", 2 * kSecond + 2501 * kMilli);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{2 * kSecond, 2 * kSecond + 2501 * kMilli}));
}

// Esc and the idle time close the panel and wipe what was typed; the boxes
// go on, and the next panel starts from nothing.
TEST_F(LockTest, EscAndTheIdleTimeCloseThePanelAndTheBoxesGoOn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> keys;  // after the 'x' at 1 s
    int64_t closed_at;
  };
  const KeyEntry f1{KeyKind::Extended, 0x3B};
  for (const Case& c : {Case{"Esc", {{"sec", 2 * kSecond}, {"\x1b", 3 * kSecond}}, 3 * kSecond},
                        Case{"idle", {{"sec", 2 * kSecond}}, 32 * kSecond},
                        Case{"idle after F1", {{"sec", 2 * kSecond}, {"F1", 31999 * kMilli}}, 61999 * kMilli}}) {
    SCOPED_TRACE(c.name);
    fake = app_testing::noon_fake();
    fake.locked = true;
    type("x", 1 * kSecond);
    for (const auto& [keys, at] : c.keys) {
      if (keys == "F1") fake.add_key(f1, at);
      else type(keys, at);
    }
    type("y", 100 * kSecond);
    type("secret\r", 101 * kSecond);
    EXPECT_EQ(run({"back", "soon"}), 0);
    EXPECT_EQ(panel_closed_at(1 * kSecond), c.closed_at);
    EXPECT_TRUE(panel_shown(frame_at(c.closed_at - 1))) << "still open just before";
    const auto& after = frame_at(c.closed_at + 5 * kSecond);
    EXPECT_FALSE(frame_row_with(after, "BACK SOON").empty()) << "a box again";
    EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"secret"})) << "nothing of the closed panel's typing";
  }
}

// Keys that end other programs end nothing here and type nothing: the
// password around them is checked whole.
TEST_F(LockTest, ControlKeysTheBreakKeyAndExtendedKeysNeitherUnlockNorType) {
  type("x", 1 * kSecond);
  type("sec", 2 * kSecond);
  for (uint8_t control : {3, 4, 26, 28, 1, 9, 17, 19, 31}) fake.add_character(control, 2 * kSecond);
  fake.add_key(KeyEntry{KeyKind::Break, 0}, 2 * kSecond);
  fake.add_extended(0x48, 2 * kSecond);  // Up
  fake.add_extended(0x3B, 2 * kSecond);  // F1
  type("ret", 2 * kSecond);
  type("\r", 3 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"secret"}));
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{3 * kSecond}));
}

// A paste types nothing and presses no Enter, even of the right password.
TEST_F(LockTest, PastedTextIsNoTyping) {
  type("x", 1 * kSecond);
  for (char c : std::string("secret\r")) fake.add_key(KeyEntry{KeyKind::Character, static_cast<uint8_t>(c), true}, 2 * kSecond);
  type("\r", 3 * kSecond);
  type("secret\r", 5 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"", "secret"}));
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{3 * kSecond, 5 * kSecond}));
}

// A click opens the panel as a key does; in the panel clicks and the wheel
// type nothing, enter nothing and keep nothing open.
TEST_F(LockTest, TheMouseOpensThePanelAndDoesNothingInIt) {
  fake.add_key(KeyEntry{KeyKind::Mouse, 0}, 1 * kSecond);
  type("sec", 2 * kSecond);
  for (uint8_t button : {0, 1, 2, 64, 65}) fake.add_key(KeyEntry{KeyKind::Mouse, button}, 2 * kSecond);
  type("ret", 2 * kSecond);
  fake.add_key(KeyEntry{KeyKind::Mouse, 0}, 3 * kSecond);
  fake.add_key(KeyEntry{KeyKind::Mouse, 0}, 31 * kSecond);  // the idle time counts from the last key, at 2 s
  type("y", 40 * kSecond);
  type("secret\r", 41 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_TRUE(panel_shown(frame_at(1 * kSecond)));
  EXPECT_EQ(panel_closed_at(1 * kSecond), 2 * kSecond + console::kUnlockIdleNs);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"secret"}));
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{41 * kSecond}));
}

TEST_F(LockTest, BackspaceDropsACharacterAndCtrlUAllOfThem) {
  type("x", 1 * kSecond);
  type("junk\x15secre\x7Fx\r", 2 * kSecond);
  type("\b\bsecrex\bt\r", 4 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"secrx", "secret"}));
}

// A character goes to the check as the terminal sent it, in UTF-8: the
// character typed where the decoder read one (Greek beta, not the sharp s
// that shares its code; Cyrillic and the euro sign, which have none), the
// code's own glyph otherwise. Characters without a code are keys of the
// password alone: at the saver they open nothing.
TEST_F(LockTest, CharactersAreCheckedAsTheTerminalSentThem) {
  fake.lock.password = "p\xC3\xA4ss\xE2\x96\x88\xCE\xB2\xD0\xB6\xE2\x82\xAC";  // "päss█βж€"
  fake.add_key(KeyEntry{KeyKind::Text, 0, false, 0x436}, 1 * kSecond);  // no key at the saver
  type("x", 2 * kSecond);
  type("p\x84ss\xDB", 3 * kSecond);  // code page 437: ä 132, █ 219, no character as typed
  fake.add_key(KeyEntry{KeyKind::Character, 0xE1, false, 0x3B2}, 3 * kSecond);  // β, code 225 as ß
  fake.add_key(KeyEntry{KeyKind::Text, 0, false, 0x436}, 3 * kSecond);           // ж
  fake.add_key(KeyEntry{KeyKind::Text, 0, false, 0x20AC}, 3 * kSecond);          // €
  fake.add_key(KeyEntry{KeyKind::Text, 0, false, 0x9B}, 3 * kSecond);            // a C1 control: nothing
  type("\r", 3 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{fake.lock.password}));
  EXPECT_FALSE(panel_shown(frame_at(1500 * kMilli))) << "the character without a code opened nothing";
}

// What the service says is shown as it says it, in order, broken to the
// panel's width; the status says what the check came to.
TEST_F(LockTest, TheServicesMessagesAndVerdictShowInThePanel) {
  struct Case {
    const char* name;
    Check check;
    std::vector<std::string> notes;
    const char* status;
  };
  const Case cases[] = {
      {"locked out",
       check([](Check& c) {
         c.messages = {{AuthMessageKind::Info, "The account is locked due to 3 failed logins."},
                       {AuthMessageKind::Info, "(10 minutes left to unlock)"}};
         c.verdict = AuthVerdict::Refused;  // the right password, refused all the same
       }),
       {"The account is locked due to 3 failed logins.", "(10 minutes left to unlock)"},
       "Wrong password. Please wait."},
      {"expired",
       check([](Check& c) {
         c.messages = {{AuthMessageKind::Error, "Your account has expired; please contact your system administrator."}};
         c.verdict = AuthVerdict::AccountRefused;
       }),
       {"Your account has expired; please contact your system", "administrator."},
       "Right password, but the account may not be used now. Please wait."},
      {"failed",
       check([](Check& c) {
         c.verdict = AuthVerdict::Failed;
         c.reason = "Authentication service cannot retrieve authentication info";
       }),
       {"Authentication service cannot retrieve authentication info"},
       "The password could not be checked. Please wait."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake = app_testing::noon_fake();
    fake.locked = true;
    fake.lock.script.push_back(c.check);
    type("x", 1 * kSecond);
    type("secret\r", 2 * kSecond);
    type("secret\r", 10 * kSecond);
    EXPECT_EQ(run({"hi"}), 0);
    const auto& failed = frame_at(2 * kSecond);
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(panel_text(failed, kNotesRow + static_cast<int>(i)), c.notes[i]);
    }
    EXPECT_EQ(panel_text(failed, kNotesRow + static_cast<int>(c.notes.size())), "");
    EXPECT_EQ(panel_text(failed, kStatusRow), c.status);
    EXPECT_EQ(fake.lock.checked_at.size(), 2u) << "only the second check unlocked";
  }
}

// A message the service sends while it works shows at once, before its verdict.
TEST_F(LockTest, AMessageShowsWhileTheCheckRuns) {
  fake.lock.password = "";  // a security key: Enter alone, then a touch
  fake.lock.script.push_back(check([](Check& c) {
    c.messages = {{AuthMessageKind::Info, "Please touch the device."}};
    c.takes_ns = 5 * kSecond;
  }));
  type("x", 1 * kSecond);
  type("\r", 2 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  const auto& touching = frame_at(2 * kSecond);
  EXPECT_EQ(panel_text(touching, kNotesRow), "Please touch the device.");
  EXPECT_EQ(panel_text(touching, kStatusRow), "Checking the password...");
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{""})) << "an empty password is checked too";
}

// A further question of the check (a second factor) is asked in the panel
// and read like the password; Esc there leaves the check unfinished.
TEST_F(LockTest, AFurtherQuestionIsAskedInThePanel) {
  auto second_factor = [] {
    return check([](Check& c) {
      c.question = "Verification code: ";
      c.answer = "123456";
    });
  };
  fake.lock.script.push_back(second_factor());
  fake.lock.script.push_back(second_factor());
  type("x", 1 * kSecond);
  type("secret\r", 2 * kSecond);
  type("12\x1b", 3 * kSecond);
  type("secret\r", 5 * kSecond);
  type("123456\r", 6 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(panel_text(frame_at(2 * kSecond), kPromptRow), "Verification code:");
  EXPECT_EQ(panel_text(frame_at(3 * kSecond), kStatusRow), "The check was left unfinished. Please wait.");
  EXPECT_EQ(panel_text(frame_at(3 * kSecond), kPromptRow), "Password:");
  EXPECT_EQ(fake.lock.secrets, (std::vector<std::string>{"secret", "secret"}));
  EXPECT_EQ(fake.lock.answers, (std::vector<std::string>{"123456"}));
}

// A locked run whose terminal hangs up ends as lost, not as unlocked.
TEST_F(LockTest, AHangUpEndsTheLockWithTheHangUpsStatus) {
  for (int64_t hang_up : {2 * kSecond, 5 * kSecond, 12 * kSecond}) {
    SCOPED_TRACE(hang_up);
    fake = app_testing::noon_fake();
    fake.locked = true;
    type("x", 3 * kSecond);         // the panel opens at 3 s
    type("wrong\r", 11 * kSecond);  // the wait after it runs to 12 s
    fake.hang_up_at = hang_up;
    EXPECT_EQ(run({"hi"}), console::kLockLostStatus);
    EXPECT_EQ(console::kLockLostStatus, 128 + 1);
  }
}

// Standard input is no keyboard of a lock: neither its bytes nor its end
// end the saver.
TEST_F(LockTest, ARedirectedStandardInputNeitherUnlocksNorEnds) {
  fake.set_stdin("q\r");
  type("x", 10 * kSecond);
  type("secret\r", 11 * kSecond);
  EXPECT_EQ(run({"hi"}), 0);
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{11 * kSecond}));
}

// The message prompt of a locked run cannot be left with Ctrl+C or the
// break key: they ring the bell, and the line goes on to the locked saver.
TEST_F(LockTest, ThePromptOfALockedRunCannotBeBrokenOff) {
  type("ba", 0);
  fake.add_character(3, 0);  // Ctrl+C
  fake.add_key(KeyEntry{KeyKind::Break, 0}, 0);
  type("ck\r", 0);
  type("x", 1 * kSecond);
  type("secret\r", 2 * kSecond);
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(fake.beeps, 2);
  EXPECT_FALSE(frame_row_with(frame_at(kSecond / 2), " back ").empty()) << "the saver shows the line typed";
  EXPECT_EQ(fake.lock.checked_at, (std::vector<int64_t>{2 * kSecond}));
}

TEST_F(LockTest, AMonochromeLockHasAWhiteOnBlackPanel) {
  type("\r", 0);  // the prompt: the default message
  type("x", 1 * kSecond);
  type("secret\r", 2 * kSecond);
  EXPECT_EQ(run({"/m"}), 0);
  const auto& opened = frame_at(1 * kSecond);
  ASSERT_TRUE(panel_shown(opened));
  EXPECT_EQ(frame_attr(opened, kPromptRow, 8), 0x0F);
  EXPECT_EQ(frame_attr(opened, kStatusRow, 8), 0x0F);
}

// main's test of the help road (which needs no lock) agrees with the main
// routine's, on the cases around the switches.
TEST(LockCommandLine, TheHelpRoadIsTheOneTheMainRoutineTakes) {
  const std::vector<std::vector<std::string>> lines = {
      {"?"}, {"/?"}, {"/h"}, {"\\x"}, {"/"}, {"\\"}, {"M"}, {"/m"}, {"\\M"}, {"  ?"}, {"", "?"},
      {"a?"}, {"hello"}, {}, {"   "}, {"/M", "x"}, {"\xFE"}, {"?\rx"}, {std::string("\0?", 2)}, {"/x"}, {"\\m"}};
  for (const auto& arguments : lines) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    platform::FakePlatform fake = app_testing::noon_fake();
    fake.add_text("\r", 0);
    fake.add_character('q', 10 * kSecond);
    EXPECT_EQ(app_testing::run_program(fake, arguments), 0);
    EXPECT_EQ(app::CommandLineShowsHelp(arguments), fake.closed_changed) << "the help screen stays; a saver hands back";
  }
}

}  // namespace
