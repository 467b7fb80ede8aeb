// The lock's check through PAM: service "memoban", the real uid's user,
// pam_authenticate then pam_acct_mgmt, PAM's messages passed on to the
// panel, PAM's fail delay handed back instead of slept. libpam is loaded
// here, on the way into a locked run, and never linked: an ordinary run
// neither maps it and the libraries it brings nor waits for their loading.
#include <dlfcn.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/cp437.h"
#include "platform/pam/lock_factory.h"

namespace platform {
namespace {

constexpr const char* kService = "memoban";
// Linux-PAM's library by its soname, which has stayed the same since 0.x.
constexpr const char* kLibrary = "libpam.so.0";

// The calls of libpam the check makes.
struct PamCalls {
  decltype(&::pam_start) start = nullptr;
  decltype(&::pam_end) end = nullptr;
  decltype(&::pam_set_item) set_item = nullptr;
  decltype(&::pam_authenticate) authenticate = nullptr;
  decltype(&::pam_acct_mgmt) acct_mgmt = nullptr;
  decltype(&::pam_strerror) strerror = nullptr;
};

// One call, looked up in the global scope as the dynamic linker would have
// bound a linked libpam: a library preloaded in front of it (pam_wrapper in
// the tests) still takes the call.
template <typename Call>
bool pam_resolve(Call& call, const char* name) {
  call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
  return call != nullptr;
}

// libpam loaded and its calls found; nullptr, with `refusal` set, when it
// cannot be. RTLD_GLOBAL puts it in the global scope where a link would
// have; it is never closed, as the modules it loads stay bound to it.
const PamCalls* pam_load(std::string& refusal) {
  static PamCalls calls;
  if (calls.start != nullptr) return &calls;
  if (dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    refusal = std::string("memoban: --lock: cannot load PAM: ") + dlerror();
    return nullptr;
  }
  PamCalls found;
  const bool all = pam_resolve(found.end, "pam_end") && pam_resolve(found.set_item, "pam_set_item") &&
                   pam_resolve(found.authenticate, "pam_authenticate") &&
                   pam_resolve(found.acct_mgmt, "pam_acct_mgmt") && pam_resolve(found.strerror, "pam_strerror") &&
                   pam_resolve(found.start, "pam_start");
  if (!all) {
    refusal = std::string("memoban: --lock: cannot load PAM: ") + kLibrary + " lacks a call the lock needs";
    return nullptr;
  }
  calls = found;
  return &calls;
}

// What one check's conversation needs; PAM hands it back as appdata.
struct CheckContext {
  const SecretBuffer* secret = nullptr;
  AuthConversation* conversation = nullptr;
  bool utf8 = false;
  bool secret_given = false;  // the first question has had the typed secret
  bool cancelled = false;     // a further question was left unanswered
  int64_t delay_ns = 0;       // PAM's fail delay after this check
  // A stop that came up inside the conversation (the terminal went away):
  // it must not unwind through PAM's C frames, so it waits here until
  // pam_authenticate has returned.
  std::exception_ptr stop;
};

// Text from PAM or the passwd file as code page 437: every control code
// shown as '?' and a tab as a blank, so none can act on the terminal.
std::string pam_text_cp437(std::string_view text, bool utf8) {
  std::string line = utf8 ? cp437_from_utf8_text(text) : std::string(text);
  for (char& c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\t') c = ' ';
    else if (code < 0x20 || code == 0x7F) c = '?';
  }
  return line;
}

// Passes a PAM message on line by line: modules put line ends in them.
void pam_show_message(CheckContext& context, AuthMessageKind kind, const char* text) {
  std::string_view rest = text != nullptr ? text : "";
  for (;;) {
    const size_t end = rest.find('\n');
    std::string_view piece = rest.substr(0, end);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    context.conversation->conversation_message(kind, pam_text_cp437(piece, context.utf8));
    if (end == std::string_view::npos) return;
    rest.remove_prefix(end + 1);
  }
}

// A copy of a secret for PAM, which frees it; nullptr when out of memory.
char* pam_secret_copy(const SecretBuffer& secret) {
  char* copy = static_cast<char*>(std::malloc(secret.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, secret.c_str(), secret.size() + 1);
  return copy;
}

// The answer to one question: the typed secret to the first, whatever the
// user gives the panel to any further one; nullptr when there is none.
char* pam_answer(CheckContext& context, const char* prompt) {
  if (!context.secret_given) {
    context.secret_given = true;
    return pam_secret_copy(*context.secret);
  }
  SecretBuffer answer;
  if (!context.conversation->conversation_prompt(pam_text_cp437(prompt != nullptr ? prompt : "", context.utf8),
                                                 answer)) {
    context.cancelled = true;
    return nullptr;
  }
  return pam_secret_copy(answer);
}

void pam_free_answers(pam_response* answers, int count) {
  for (int i = 0; i < count; ++i) {
    if (answers[i].resp == nullptr) continue;
    explicit_bzero(answers[i].resp, std::strlen(answers[i].resp));
    std::free(answers[i].resp);
  }
  std::free(answers);
}

// One message of a batch; false when the batch cannot be answered.
bool pam_take_message(CheckContext& context, const pam_message& message, pam_response& answer, bool can_answer) {
  switch (message.msg_style) {
    case PAM_TEXT_INFO: pam_show_message(context, AuthMessageKind::Info, message.msg); return true;
    case PAM_ERROR_MSG: pam_show_message(context, AuthMessageKind::Error, message.msg); return true;
    case PAM_PROMPT_ECHO_OFF:
    case PAM_PROMPT_ECHO_ON:  // never echoed either: the panel shows nothing typed
      return can_answer && (answer.resp = pam_answer(context, message.msg)) != nullptr;
    default: return false;  // binary prompts and the like: no answer to give
  }
}

// The conversation PAM calls. Modules pass a null `responses` when the
// batch holds only messages (pam_matrix does), so it is not written then.
int pam_converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  auto* context = static_cast<CheckContext*>(data);
  if (context == nullptr || context->stop || count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  bool taken = true;
  try {
    for (int i = 0; i < count && taken; ++i) {
      taken = pam_take_message(*context, *messages[i], answers[i], responses != nullptr);
    }
  } catch (...) {
    context->stop = std::current_exception();
    taken = false;
  }
  if (!taken || responses == nullptr) {
    pam_free_answers(answers, count);
    return taken ? PAM_SUCCESS : PAM_CONV_ERR;
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// PAM_FAIL_DELAY: PAM calls this at the end of every pam_authenticate
// instead of sleeping, after a success too; the wait is the caller's.
void pam_note_delay(int status, unsigned microseconds, void* data) {
  auto* context = static_cast<CheckContext*>(data);
  if (context != nullptr && status != PAM_SUCCESS) context->delay_ns = int64_t{microseconds} * 1000;
}

// The terminal the lock stands on, for PAM_TTY; nullptr when none is known.
const char* pam_terminal_name() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (isatty(fd) == 1) return ttyname(fd);
  }
  return nullptr;
}

AuthVerdict pam_refusal_verdict(int status, const CheckContext& context) {
  if (context.cancelled) return AuthVerdict::Cancelled;
  switch (status) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED: return AuthVerdict::Refused;
    default: return AuthVerdict::Failed;  // PAM_AUTHINFO_UNAVAIL, PAM_ABORT, a module that failed to load ...
  }
}

class PamAuthenticator final : public Authenticator {
 public:
  PamAuthenticator(const PamCalls& pam, pam_handle_t* handle, const std::string& user, bool utf8)
      : pam_(pam), handle_(handle), user_(pam_text_cp437(user, utf8)), utf8_(utf8) {}
  ~PamAuthenticator() override { pam_.end(handle_, status_); }
  PamAuthenticator(const PamAuthenticator&) = delete;
  PamAuthenticator& operator=(const PamAuthenticator&) = delete;

  std::string_view auth_user() const override { return user_; }

  AuthResult auth_check(const SecretBuffer& secret, AuthConversation& conversation) override {
    CheckContext context;
    context.secret = &secret;
    context.conversation = &conversation;
    context.utf8 = utf8_;
    const pam_conv conv{pam_converse, &context};
    pam_.set_item(handle_, PAM_CONV, &conv);
    status_ = pam_.authenticate(handle_, 0);
    AuthResult result = result_of(context);
    // Nothing of this check may be reached once it is over.
    const pam_conv idle{pam_converse, nullptr};
    pam_.set_item(handle_, PAM_CONV, &idle);
    if (context.stop) std::rethrow_exception(context.stop);
    return result;
  }

 private:
  AuthResult result_of(const CheckContext& context) {
    AuthResult result;
    result.delay_ns = context.delay_ns;
    if (status_ != PAM_SUCCESS) {
      result.verdict = pam_refusal_verdict(status_, context);
    } else {
      status_ = pam_.acct_mgmt(handle_, 0);
      // A password that must change is still the right one: the change is
      // the next login's business, and refusing would shut the user out.
      const bool usable = status_ == PAM_SUCCESS || status_ == PAM_NEW_AUTHTOK_REQD;
      result.verdict = usable ? AuthVerdict::Accepted : AuthVerdict::AccountRefused;
    }
    if (result.verdict == AuthVerdict::Failed) result.reason = pam_text_cp437(pam_.strerror(handle_, status_), utf8_);
    return result;
  }

  const PamCalls& pam_;
  pam_handle_t* handle_;
  int status_ = PAM_SUCCESS;  // the last PAM call's, for pam_end
  std::string user_;          // code page 437
  bool utf8_;
};

// The login name of the real uid (never $USER, which anyone can set).
bool pam_real_user(std::string& user) {
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr) return false;
  if (found->pw_name == nullptr || found->pw_name[0] == '\0') return false;
  user = found->pw_name;
  return true;
}

}  // namespace

std::unique_ptr<Authenticator> MakeLockAuthenticator(bool utf8, std::string& refusal) {
  if (!LockProtectProcess(refusal)) return nullptr;
  std::string user;
  if (!pam_real_user(user)) {
    refusal = "memoban: --lock: the user " + std::to_string(getuid()) + " has no entry in the passwd database";
    return nullptr;
  }
  const PamCalls* pam = pam_load(refusal);
  if (pam == nullptr) return nullptr;
  const pam_conv conv{pam_converse, nullptr};
  pam_handle_t* handle = nullptr;
  const int status = pam->start(kService, user.c_str(), &conv, &handle);
  if (status != PAM_SUCCESS) {
    refusal = std::string("memoban: --lock: PAM cannot start the memoban service: ") + pam->strerror(handle, status);
    if (handle != nullptr) pam->end(handle, status);
    return nullptr;
  }
  if (const char* tty = pam_terminal_name()) pam->set_item(handle, PAM_TTY, tty);
  pam->set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(pam_note_delay));
  return std::make_unique<PamAuthenticator>(*pam, handle, user, utf8);
}

}  // namespace platform
