// The check of a locked run on the fake platform: the password it takes,
// what it says and asks during each check, how long each takes on the
// virtual clock, and a record of what it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/authenticator.h"

namespace platform {

class FakeAuthenticator final : public Authenticator {
 public:
  // --- scripting ----------------------------------------------------------
  std::string user = "tester";     // code page 437
  std::string password = "secret";  // the secret a plain check takes (UTF-8 bytes)
  // How one check goes.
  struct Check {
    std::vector<std::pair<AuthMessageKind, std::string>> messages;  // said first, in order
    std::string question;  // a further question asked after the messages; "": none
    std::string answer;    // the answer the question wants
    // nullopt: Accepted when the secret is `password` and the answer (if
    // any) right, else Refused.
    std::optional<AuthVerdict> verdict;
    int64_t delay_ns = 0;   // the wait it asks for after a failure
    std::string reason;     // the reason it gives
    int64_t takes_ns = 0;   // virtual time the check takes, after the conversation
  };
  // The next checks, in order; once it is empty, each is a plain check
  // against `password`.
  std::deque<Check> script;

  // --- what it was given --------------------------------------------------
  std::vector<std::string> secrets;  // the secret of every check, in order
  std::vector<std::string> answers;  // every answer to a further question
  std::vector<int64_t> checked_at;   // virtual time each check began
  std::vector<int64_t> finished_at;  // virtual time each check gave its verdict
  std::vector<AuthVerdict> verdicts; // the verdict of every check

  // The virtual time a check moves on; the fake platform sets it each time
  // it hands the authenticator out (nullptr: the check takes no time).
  int64_t* clock = nullptr;

  // --- the boundary -------------------------------------------------------
  std::string_view auth_user() const override { return user; }
  AuthResult auth_check(const SecretBuffer& secret, AuthConversation& conversation) override;

 private:
  AuthResult check_once(const SecretBuffer& secret, AuthConversation& conversation);
};

}  // namespace platform
