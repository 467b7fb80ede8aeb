/*
 * Runs scripted password checks and logs what each was given. auth_check wraps check_once so that
 * the finish time and verdict are recorded on both of its return paths, a cancelled question
 * included. Inside, the next script entry steers the messages, the question and the verdict, and
 * an empty script leaves a default Check that compares against password.
 */
#include "platform/fake/fake_authenticator.h"

namespace platform {

AuthResult FakeAuthenticator::auth_check(const SecretBuffer& secret, AuthConversation& conversation) {
  AuthResult result = check_once(secret, conversation);
  finished_at.push_back(clock != nullptr ? *clock : 0);
  verdicts.push_back(result.verdict);
  return result;
}

AuthResult FakeAuthenticator::check_once(const SecretBuffer& secret, AuthConversation& conversation) {
  Check check;
  if (!script.empty()) {
    check = std::move(script.front());
    script.pop_front();
  }
  checked_at.push_back(clock != nullptr ? *clock : 0);
  secrets.emplace_back(secret.c_str(), secret.size());
  for (const auto& [kind, line] : check.messages) conversation.conversation_message(kind, line);
  bool answered = true;
  if (!check.question.empty()) {
    SecretBuffer answer;
    // A cancelled prompt leaves before the answer is stored and before the clock moves by
    // takes_ns, so answers can be shorter than secrets.
    if (!conversation.conversation_prompt(check.question, answer)) {
      return AuthResult{AuthVerdict::Cancelled, check.delay_ns, check.reason};
    }
    answers.emplace_back(answer.c_str(), answer.size());
    answered = answers.back() == check.answer;
  }
  if (clock != nullptr) *clock += check.takes_ns;
  AuthResult result{AuthVerdict::Refused, check.delay_ns, check.reason};
  if (check.verdict) result.verdict = *check.verdict;
  else if (secrets.back() == password && answered) result.verdict = AuthVerdict::Accepted;
  return result;
}

}  // namespace platform
