// The check that ends a locked run: a typed secret, and the service that
// says whether it is the user's. The console layer sees only this: the
// real check asks PAM (platform/pam/), the fake follows a script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secret_buffer.h"

namespace platform {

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
