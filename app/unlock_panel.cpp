#include "app/saver.h"
#include "box/draw_box.h"
#include "console/screen.h"
#include "console/strings.h"
#include "console/text_output.h"
#include "console/unlock.h"

namespace app {

using namespace console;

namespace {

// The panel: rows 7 to 18, columns 6 to 75, with its shadow on rows 8 to
// 19, so all of it stands on an 80 x 24 window too. Its text starts in
// column 8 and takes at most kPanelWidth characters.
constexpr int16_t kPanelTop = 7;
constexpr int16_t kPanelLeft = 6;
constexpr int16_t kPanelBottom = 18;
constexpr int16_t kPanelRight = 75;
constexpr int16_t kTextColumn = 8;
constexpr int16_t kPanelWidth = 66;
constexpr int16_t kUserRow = 8;
constexpr int16_t kPromptRow = 10;
constexpr int16_t kNotesRow = 12;
constexpr int16_t kNotesShown = 4;
constexpr int16_t kStatusRow = 17;

// What the panel says under what the service said: the keys, "Checking",
// or what the last check came to.
TextVar unlockStatus;

const Text kKeysStatus("Enter checks the password.  Esc goes back to the saver.");
const Text kCheckingStatus("Checking the password...");

bool panel_colour_mode() { return ~ToInteger(monoMode) != 0; }

// One line of panel text in its place, cut to the panel's width.
void panel_line(int16_t row, const Text& text) {
  MoveCursor(row, kTextColumn);
  PrintText(LeftText(text, kPanelWidth));
}

// The last kNotesShown lines of what the service said.
void panel_notes() {
  int16_t count = UnlockNoteCount(kPanelWidth);
  int16_t first = count > kNotesShown ? static_cast<int16_t>(count - kNotesShown + 1) : 1;
  for (int16_t number = first; number <= count; ++number) {
    panel_line(static_cast<int16_t>(kNotesRow + number - first), UnlockNote(number, kPanelWidth));
  }
}

// The whole panel over the saver's screen, from what it has to say now.
void panel_draw() {
  if (panel_colour_mode()) {
    box::DrawBox(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, 14, 4, 2);
    SetColor(15, 4);
  } else {
    box::DrawBox(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, 15, 0, 2);
    SetColor(15, 0);
  }
  panel_line(kUserRow, JoinText(JoinText("This terminal is locked by ", LockUserName()), "."));
  Text question = UnlockQuestion();
  panel_line(kPromptRow, TextLength(question) > 0 ? question : Text("Password:"));
  if (panel_colour_mode()) SetColor(11, 4);
  panel_notes();
  if (panel_colour_mode()) SetColor(14, 4);
  panel_line(kStatusRow, unlockStatus);
  SetColor(15, 0);
}

// What a failed check says while its wait runs, and after it.
Text panel_failure_status(PasswordCheck check) {
  switch (check) {
    case PasswordCheck::Refused: return "Wrong password.";
    case PasswordCheck::AccountRefused: return "Right password, but the account may not be used now.";
    case PasswordCheck::Cancelled: return "The check was left unfinished.";
    case PasswordCheck::Failed:
    case PasswordCheck::Accepted: break;
  }
  return "The password could not be checked.";
}

}  // namespace

bool RunUnlockPanel() {
  // The panel stands alone on the black screen: the box goes while it is open.
  ClearScreen();
  AssignText(kKeysStatus, unlockStatus);
  for (;;) {
    panel_draw();
    if (ReadPassword() != PasswordEntry::Entered) break;
    AssignText(kCheckingStatus, unlockStatus);
    panel_draw();
    PasswordCheck check = CheckPassword(panel_draw);
    if (check == PasswordCheck::Accepted) return true;
    AssignText(JoinText(panel_failure_status(check), " Please wait."), unlockStatus);
    panel_draw();
    WaitAfterFailure();
    AssignText(JoinText(panel_failure_status(check), " Type the password again."), unlockStatus);
  }
  ClearScreen();
  return false;
}

}  // namespace app
