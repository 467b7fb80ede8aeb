// The check that ends a locked run: a typed secret, and the service that
// says whether it is the user's. The console layer sees only this: the
// real check asks PAM (platform/pam/), the fake follows a script.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Bytes of a typed secret, as the terminal sent them (PAM takes up to 512).
inline constexpr size_t kSecretCapacity = 255;

// The one place a typed secret lives: a fixed buffer, never grown or copied
// by the program, wiped wherever bytes leave it and when it dies.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  ~SecretBuffer() { wipe(); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // Adds one character's bytes; false, with nothing added, when they do not fit.
  bool append_character(std::string_view bytes);
  // Drops the last character added (Backspace); its bytes are wiped.
  void remove_character();
  // Wipes every byte (explicit_bzero) and empties the buffer.
  void wipe();

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // The bytes, NUL-terminated at size() for the C interfaces that take them.
  const char* c_str() const { return bytes_.data(); }

 private:
  std::array<char, kSecretCapacity + 1> bytes_{};  // bytes_[size_] is always 0
  std::array<uint8_t, kSecretCapacity> widths_{};  // the bytes of each character, for Backspace
  size_t size_ = 0;        // bytes in use
  size_t characters_ = 0;  // entries of widths_ in use
};

enum class AuthMessageKind : uint8_t { Info, Error };

// The user's side of a check while it runs: what the service says, and any
// question it asks beyond the first, which the typed secret answers.
class AuthConversation {
 public:
  // One line the service wants shown: code page 437, no control codes.
  virtual void conversation_message(AuthMessageKind kind, std::string_view line) = 0;
  // A further question (code page 437, no control codes); the answer goes
  // into `answer`. False cancels the check.
  virtual bool conversation_prompt(std::string_view prompt, SecretBuffer& answer) = 0;

 protected:
  ~AuthConversation() = default;
};

enum class AuthVerdict : uint8_t {
  Accepted,        // the secret is the user's and the account may be used
  Refused,         // not the user's secret (or the service refused to say why)
  AccountRefused,  // the secret is right, but the account may not be used now (expired, locked out)
  Cancelled,       // a further question was left unanswered
  Failed,          // the service could not give an answer (a module failed); the lock holds
};

struct AuthResult {
  AuthVerdict verdict = AuthVerdict::Refused;
  int64_t delay_ns = 0;  // the wait the service asks for before the next attempt; 0: none of its own
  std::string reason;    // Failed: the service's word for what went wrong (code page 437); else ""
};

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // The user whose secret ends the lock, in code page 437.
  virtual std::string_view auth_user() const = 0;
  // Checks `secret`; what the service says meanwhile goes to `conversation`.
  virtual AuthResult auth_check(const SecretBuffer& secret, AuthConversation& conversation) = 0;
};

}  // namespace platform
