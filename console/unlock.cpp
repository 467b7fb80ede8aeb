#include "console/unlock.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "console/screen.h"
#include "console/state.h"
#include "platform/cp437.h"
#include "platform/secret_buffer.h"

namespace console {
namespace {

// The one buffer the password is typed into. Static, so no copy of the
// console state ever holds it; wiped after every check and on every road out.
platform::SecretBuffer g_password;

constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlEnter = 10;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCtrlBackspace = 127;
constexpr uint8_t kCtrlU = 21;

platform::Authenticator& unlock_authenticator(const std::source_location& where) {
  platform::Authenticator* authenticator = host().lock_authenticator();
  // Only a locked run reaches the panel; a bug that got here otherwise must
  // not unlock anything.
  if (authenticator == nullptr) RaiseError(kIllegalFunctionCall, where);
  return *authenticator;
}

// What one key does to the password being typed.
enum class KeyAction : uint8_t { Nothing, Add, RemoveOne, RemoveAll, Enter, Close };

KeyAction unlock_key_action(const platform::KeyEntry& key) {
  if (key.kind == platform::KeyKind::Text) return KeyAction::Add;
  if (key.kind != platform::KeyKind::Character) return KeyAction::Nothing;
  switch (key.code) {
    case kEnter:
    case kCtrlEnter: return KeyAction::Enter;
    case kEsc: return KeyAction::Close;
    case kBackspace:
    case kCtrlBackspace: return KeyAction::RemoveOne;
    case kCtrlU: return KeyAction::RemoveAll;
    default: return key.code < 32 ? KeyAction::Nothing : KeyAction::Add;
  }
}

// Adds a typed character as the terminal sent it: the terminal's input is
// read as UTF-8, so the UTF-8 bytes of the character typed (not of the
// code's own glyph: Greek beta and the sharp s share one).
void unlock_add_character(const platform::KeyEntry& key, platform::SecretBuffer& secret) {
  const char32_t code_point = key.typed != 0 ? key.typed : platform::cp437_to_unicode(key.code);
  if (platform::code_point_is_control(code_point)) return;
  std::string bytes;  // at most 4: in the string's own small buffer, nothing allocated
  platform::utf8_append(code_point, bytes);
  secret.append_character(bytes);
  explicit_bzero(bytes.data(), bytes.size());
}

// The next key entry, or nullopt once `deadline` passes with none. A locked
// run whose terminal went away ends here as lost.
std::optional<platform::KeyEntry> unlock_next_key(int64_t deadline) {
  for (;;) {
    if (std::optional<platform::KeyEntry> key = host().keyboard_read(false)) return key;
    if (host().keyboard_gone()) EndLostLock();
    if (host().clock_monotonic_ns() >= deadline) return std::nullopt;
    host().keyboard_wait(deadline);
  }
}

// Every character the user types is wanted while a password is read, also
// the ones code page 437 lacks.
struct WantedText {
  WantedText() { host().keyboard_want_text(true); }
  ~WantedText() { host().keyboard_want_text(false); }
  WantedText(const WantedText&) = delete;
  WantedText& operator=(const WantedText&) = delete;
};

// Reads keys into `secret` (see ReadPassword); wipes it unless Entered.
PasswordEntry unlock_read(platform::SecretBuffer& secret) {
  const WantedText wanted;
  screen_flush();
  int64_t idle_deadline = host().clock_monotonic_ns() + kUnlockIdleNs;
  while (std::optional<platform::KeyEntry> key = unlock_next_key(idle_deadline)) {
    // Pasted text is no typing: a passer-by's middle click must not paste
    // the user's clipboard (a password, maybe) into the lock, nor press Enter.
    if (key->pasted) continue;
    // A click or the wheel is no key either: the idle time runs on.
    if (key->kind == platform::KeyKind::Mouse) continue;
    idle_deadline = host().clock_monotonic_ns() + kUnlockIdleNs;
    switch (unlock_key_action(*key)) {
      case KeyAction::Nothing: break;
      case KeyAction::Add: unlock_add_character(*key, secret); break;
      case KeyAction::RemoveOne: secret.remove_character(); break;
      case KeyAction::RemoveAll: secret.wipe(); break;
      case KeyAction::Enter: return PasswordEntry::Entered;
      case KeyAction::Close: secret.wipe(); return PasswordEntry::Closed;
    }
  }
  secret.wipe();
  return PasswordEntry::Idle;
}

// The panel's side of a check: the service's lines kept and shown at once,
// a further question read like the password.
class PanelConversation final : public platform::AuthConversation {
 public:
  explicit PanelConversation(void (*show_panel)()) : show_panel_(show_panel) {}

  void conversation_message(platform::AuthMessageKind, std::string_view line) override {
    state().lock.notes.emplace_back(line);
    show_panel_();
    screen_flush();  // now: the service may wait a while (a key to touch, a finger)
  }

  bool conversation_prompt(std::string_view prompt, platform::SecretBuffer& answer) override {
    state().lock.question = std::string(prompt);
    show_panel_();
    const PasswordEntry entry = unlock_read(answer);
    state().lock.question.clear();
    show_panel_();
    return entry == PasswordEntry::Entered;
  }

 private:
  void (*show_panel_)();
};

PasswordCheck unlock_check_of(platform::AuthVerdict verdict) {
  switch (verdict) {
    case platform::AuthVerdict::Accepted: return PasswordCheck::Accepted;
    case platform::AuthVerdict::Refused: return PasswordCheck::Refused;
    case platform::AuthVerdict::AccountRefused: return PasswordCheck::AccountRefused;
    case platform::AuthVerdict::Cancelled: return PasswordCheck::Cancelled;
    case platform::AuthVerdict::Failed: return PasswordCheck::Failed;
  }
  return PasswordCheck::Failed;
}

// The wait after the run's `failures`-th failed check, before the service has its say.
int64_t unlock_own_delay(int failures) {
  int64_t delay = kFirstFailDelayNs;
  for (int i = 1; i < failures && delay < kMaxFailDelayNs; ++i) delay *= 2;
  return std::min(delay, kMaxFailDelayNs);
}

// The service's lines broken to `width`: at the last blank that keeps a
// piece within it, or hard where a word is longer; blanks at the breaks go.
std::vector<std::string_view> unlock_note_lines(int16_t width) {
  std::vector<std::string_view> lines;
  const size_t limit = static_cast<size_t>(width);
  for (std::string_view rest : state().lock.notes) {
    do {
      size_t cut = rest.size();
      if (cut > limit) {
        const size_t blank = rest.substr(0, limit + 1).rfind(' ');
        cut = blank != std::string_view::npos && blank > 0 ? blank : limit;
      }
      lines.push_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    } while (!rest.empty());
  }
  return lines;
}

}  // namespace

bool LockHeld() { return host().lock_authenticator() != nullptr; }

Text LockUserName(std::source_location where) {
  return Text::Result(unlock_authenticator(where).auth_user(), where);
}

PasswordEntry ReadPassword(std::source_location where) {
  unlock_authenticator(where);
  g_password.wipe();
  return unlock_read(g_password);
}

PasswordCheck CheckPassword(void (*show_panel)(), std::source_location where) {
  platform::Authenticator& authenticator = unlock_authenticator(where);
  LockState& lock = state().lock;
  lock.notes.clear();
  lock.question.clear();
  PanelConversation conversation(show_panel);
  screen_flush();
  platform::AuthResult result;
  try {
    result = authenticator.auth_check(g_password, conversation);
  } catch (...) {
    g_password.wipe();  // a stop while the check ran (the terminal went away)
    throw;
  }
  g_password.wipe();
  if (!result.reason.empty()) lock.notes.push_back(result.reason);
  const PasswordCheck check = unlock_check_of(result.verdict);
  if (check != PasswordCheck::Accepted) {
    ++lock.failures;
    lock.service_delay_ns = std::max<int64_t>(result.delay_ns, 0);
  }
  return check;
}

int16_t UnlockNoteCount(int16_t width, std::source_location where) {
  if (width < 1) RaiseError(kIllegalFunctionCall, where);
  return static_cast<int16_t>(unlock_note_lines(width).size());
}

Text UnlockNote(int16_t number, int16_t width, std::source_location where) {
  if (width < 1) RaiseError(kIllegalFunctionCall, where);
  const std::vector<std::string_view> lines = unlock_note_lines(width);
  if (number < 1 || number > static_cast<int>(lines.size())) RaiseError(kIllegalFunctionCall, where);
  return Text::Result(lines[static_cast<size_t>(number - 1)], where);
}

Text UnlockQuestion(std::source_location where) { return Text::Result(state().lock.question, where); }

void WaitAfterFailure() {
  const LockState& lock = state().lock;
  const int64_t delay = std::max(unlock_own_delay(lock.failures), lock.service_delay_ns);
  const int64_t until = host().clock_monotonic_ns() + delay;
  screen_flush();
  while (host().clock_monotonic_ns() < until) {
    if (host().keyboard_gone()) EndLostLock();
    host().keyboard_discard();
    host().keyboard_wait(until);
  }
  // What was typed ahead (during the check and the wait) is not the next
  // password: the user sees the failure first, then types again.
  host().keyboard_discard();
}

void unlock_wipe() { g_password.wipe(); }

}  // namespace console
