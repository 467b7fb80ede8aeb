// The lock's side of the console (`memoban --lock`): whether the run is
// locked, the one buffer the password is typed into, its check through the
// platform's authenticator, and the wait after a failed check. The logic
// draws the unlock panel; nothing here shows what is typed.
#pragma once

#include <cstdint>
#include <source_location>

#include "console/text.h"

namespace console {

// How reading the password ended.
enum class PasswordEntry : uint8_t {
  Entered,  // Enter: the password waits in the buffer for CheckPassword
  Closed,   // Esc: the buffer is wiped
  Idle,     // no key for kUnlockIdleNs: the buffer is wiped
};

// What the check of the typed password said.
enum class PasswordCheck : uint8_t {
  Accepted,        // the user's password: the lock ends
  Refused,         // not the user's password
  AccountRefused,  // the right password, for an account that may not be used now
  Cancelled,       // a further question of the check was closed or left unanswered
  Failed,          // the service could not answer
};

// How long the panel waits for a key before it closes.
inline constexpr int64_t kUnlockIdleNs = 30'000'000'000;
// The wait after the first failed check, doubled after each further one up
// to kMaxFailDelayNs; the service's own wait where it asks for more.
inline constexpr int64_t kFirstFailDelayNs = 1'000'000'000;
inline constexpr int64_t kMaxFailDelayNs = 30'000'000'000;

// True when the run is locked: only the user's password ends the saver.
bool LockHeld();

// The name of the user whose password ends the lock.
Text LockUserName(std::source_location where = std::source_location::current());

// Reads keys into the password buffer until Enter, Esc, or kUnlockIdleNs
// without a key. Printable characters go in as the terminal sent them,
// Backspace drops the last one, Ctrl+U all of them; every other key (Ctrl+C,
// Ctrl+D, Ctrl+Z, Ctrl+\, cursor keys, the break key), every mouse report
// and everything pasted changes nothing. Nothing typed is shown, not even
// a count.
PasswordEntry ReadPassword(std::source_location where = std::source_location::current());

// Checks the typed password, then wipes the buffer. What the service says
// during the check is kept (UnlockNoteCount, UnlockNote) and a further
// question it asks is UnlockQuestion while it is read; `show_panel` is
// called each time either changes, so the panel says it at once.
PasswordCheck CheckPassword(void (*show_panel)(), std::source_location where = std::source_location::current());

// What the service said during the last check, as lines of at most `width`
// characters (broken at a blank where one is in reach): 1 to UnlockNoteCount.
int16_t UnlockNoteCount(int16_t width, std::source_location where = std::source_location::current());
Text UnlockNote(int16_t number, int16_t width, std::source_location where = std::source_location::current());
// The further question being asked now; "" while none is.
Text UnlockQuestion(std::source_location where = std::source_location::current());

// The wait after a failed check: kFirstFailDelayNs, doubling with each
// failure of the run up to kMaxFailDelayNs, or the service's own wait where
// it is longer. Every key typed before the wait ends, the ones typed ahead
// during the check included, is dropped.
void WaitAfterFailure();

// --- for the other console modules ------------------------------------------

// Wipes the password buffer; the run's end calls it on every road out.
void unlock_wipe();

}  // namespace console
