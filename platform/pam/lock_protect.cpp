/*
 * Bars core dumps of the process before the lock handles a password.
 */
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "platform/pam/lock_factory.h"

namespace platform {

bool LockProtectProcess(std::string& refusal) {
  const rlimit none{0, 0};
  // The && stops at the first failure, so errno belongs to that call.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && setrlimit(RLIMIT_CORE, &none) == 0) return true;
  refusal = std::string("memoban: --lock: cannot turn core dumps off: ") + std::strerror(errno);
  return false;
}

}  // namespace platform
