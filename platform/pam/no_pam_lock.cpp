// The lock of a build without PAM: there is no check, so there is no lock.
#include "platform/pam/lock_factory.h"

namespace platform {

std::unique_ptr<Authenticator> MakeLockAuthenticator(bool, std::string& refusal) {
  refusal = "memoban: --lock: this memoban was built without PAM, so it cannot check a password";
  return nullptr;
}

}  // namespace platform
