// What the entry point needs for `memoban --lock`: the process made fit to
// hold a password, and the check that alone ends the lock. Built with PAM
// (pam_lock.cpp) or, where the build found none, refusing (no_pam_lock.cpp):
// a lock that cannot be checked is never shown.
#pragma once

#include <memory>
#include <string>

#include "platform/authenticator.h"

namespace platform {

// Turns core dumps off for the rest of the process's life (PR_SET_DUMPABLE
// 0, RLIMIT_CORE 0 soft and hard), so no core file and no tracer of the same
// user can read the password. False, with `refusal` set, when the system
// refuses.
bool LockProtectProcess(std::string& refusal);

// LockProtectProcess, then the check: PAM's "memoban" service for the real
// uid's user. nullptr when there is none to be had; `refusal` then holds
// the one line for standard error. `utf8`: the locale's character set,
// which the system's text is in.
std::unique_ptr<Authenticator> MakeLockAuthenticator(bool utf8, std::string& refusal);

}  // namespace platform
