// Feeds a locked saver (the whole program on the fake platform) scripted
// keys of every kind: characters typed and pasted, extended keys, breaks,
// presses that add nothing, mouse reports, characters code page 437 lacks,
// with gaps between them (pasted text is the one
// character nothing typed is, or a line end); and a scripted check
// that talks, asks a further question, takes time, asks for a longer wait,
// and gives any verdict. The terminal hangs up once the script is over.
// Whatever it was fed: the run ends with 0 only after a check said
// Accepted, and otherwise as a lost lock; every password checked is text the
// user typed (valid UTF-8 of printable characters, within the buffer), never
// a pasted byte or a control; and no check starts before the wait after a
// failed one is over.
#include <cstddef>
#include <cstdint>

#include "app/saver.h"
#include "console/errors.h"
#include "console/run_program.h"
#include "console/unlock.h"
#include "fuzz/fuzz_input.h"
#include "platform/cp437.h"
#include "platform/fake/fake_platform.h"

namespace {

using fuzzing::fuzz_check;
using fuzzing::FuzzInput;
using platform::AuthMessageKind;
using platform::AuthVerdict;
using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;

constexpr int64_t kMs = 1'000'000;

// Up to four scripted checks, two bytes each; the checks after them are
// plain checks of the password "secret".
void script_checks(FakePlatform& fake, FuzzInput& in) {
  for (int count = in.take_below(5); count > 0; --count) {
    const uint8_t how = in.take_byte();
    const uint8_t amount = in.take_byte();
    platform::FakeAuthenticator::Check check;
    for (int i = 0; i < (how & 3); ++i) {
      check.messages.push_back({i % 2 ? AuthMessageKind::Error : AuthMessageKind::Info, std::string(amount % 90, 'm')});
    }
    if (how & 4) {
      check.question = "Code: ";
      check.answer = "42";
    }
    if (how & 8) check.verdict = static_cast<AuthVerdict>((how >> 4) % 5);
    check.delay_ns = (how & 0x80) ? int64_t{amount} * 200 * kMs : 0;
    check.takes_ns = int64_t{amount % 16} * 500 * kMs;
    fake.lock.script.push_back(check);
  }
}

// The one character only a paste holds, so a password that has it took pasted text.
constexpr uint8_t kPastedMark = '#';

// A typed character's code: any but kPastedMark; 0 stands for Enter.
uint8_t typed_code(uint8_t code) {
  if (code == 0) return 13;
  return code == kPastedMark ? uint8_t{'$'} : code;
}

// The keys the rest of the input stands for, three bytes a key: its kind,
// its code and the gap before it; at most kMostKeys of them, so a run
// covers minutes, not hours, of saver time. Returns the time of the last one.
constexpr int kMostKeys = 256;
int64_t script_keys(FakePlatform& fake, FuzzInput& in) {
  int64_t at = 0;
  for (int keys = 0; keys < kMostKeys && !in.empty(); ++keys) {
    const uint8_t kind = in.take_byte();
    const uint8_t code = in.take_byte();
    const uint8_t gap = in.take_byte();
    // Mostly a moment apart; now and then seconds, past the panel's idle time.
    at += gap < 200 ? gap * 10 * kMs : (gap - 199) * 600 * kMs;
    switch (kind % 12) {
      case 0: fake.add_key(KeyEntry{KeyKind::Extended, code == 0 ? uint8_t{1} : code}, at); break;
      case 1: fake.add_key(KeyEntry{KeyKind::Break, 0}, at); break;
      case 2: fake.add_key(KeyEntry{KeyKind::NoCharacter, 0}, at); break;
      case 4: fake.add_key(KeyEntry{KeyKind::Mouse, code}, at); break;
      // A character code page 437 lacks: Cyrillic mostly, now and then a C1 control.
      case 5: fake.add_key(KeyEntry{KeyKind::Text, 0, false, code < 8 ? 0x80u + code : 0x400u + code}, at); break;
      // Pasted: a line end, or kPastedMark, which nothing typed is.
      case 3: fake.add_key(KeyEntry{KeyKind::Character, code & 1 ? uint8_t{13} : kPastedMark, true}, at); break;
      default: fake.add_key(KeyEntry{KeyKind::Character, typed_code(code)}, at); break;
    }
  }
  return at;
}

// Text the user typed: valid UTF-8 of printable characters that fits the
// buffer, none of them pasted.
bool typed_text(const std::string& secret) {
  if (secret.size() > platform::kSecretCapacity || !platform::utf8_valid(secret)) return false;
  if (secret.find(static_cast<char>(kPastedMark)) != std::string::npos) return false;
  size_t at = 0;
  while (at < secret.size()) {
    const std::optional<char32_t> character = platform::utf8_next(secret, at);
    if (!character || platform::code_point_is_control(*character)) return false;
  }
  return true;
}

// Each check after a failed one starts once the wait after it is over.
void check_waits(const platform::FakeAuthenticator& lock) {
  int failures = 0;
  for (size_t i = 0; i + 1 < lock.checked_at.size(); ++i) {
    if (lock.verdicts[i] == AuthVerdict::Accepted) continue;
    ++failures;
    const int64_t own = std::min(console::kFirstFailDelayNs << std::min(failures - 1, 5), console::kMaxFailDelayNs);
    fuzz_check(lock.checked_at[i + 1] >= lock.finished_at[i] + own);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  FakePlatform fake;
  fake.locked = true;
  script_checks(fake, in);
  fake.hang_up_at = script_keys(fake, in) + 1;
  const int status = console::RunProgram(fake, {"hi"}, app::MainRoutine);
  const auto& verdicts = fake.lock.verdicts;
  const bool accepted = !verdicts.empty() && verdicts.back() == AuthVerdict::Accepted;
  fuzz_check(status == (accepted ? 0 : console::kLockLostStatus));
  for (size_t i = 0; i + 1 < verdicts.size(); ++i) fuzz_check(verdicts[i] != AuthVerdict::Accepted);
  for (const std::string& secret : fake.lock.secrets) fuzz_check(typed_text(secret));
  for (const std::string& answer : fake.lock.answers) fuzz_check(typed_text(answer));
  check_waits(fake.lock);
  return 0;
}
