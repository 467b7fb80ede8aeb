// The signals the C library keeps for itself below SIGRTMIN (glibc: 32 for
// thread cancellation, 33 for setuid across threads). Its sigaction refuses
// them, yet sent from outside (kill -32) they end the process like any other
// real-time signal, with the terminal left raw. The kernel takes a handler
// for them all the same, and the C library installs its own lazily, once
// each (at the first thread, at the first cancel): so a handler of ours goes
// only where there is none yet, and comes out only where it is still ours.
// The C library's own use then always finds its own handler in place.
#pragma once

#include <signal.h>

namespace platform {

// Installs `handler` (sa_flags `flags`, `mask` held while it runs) for each
// such signal whose disposition is the default. `like` is a signal already
// handled through sigaction, whose kernel action gives the C library's way
// back from a handler. Where the kernel's interface is not known this does
// nothing: the two cannot be caught there.
void library_signals_install(void (*handler)(int), int flags, const sigset_t& mask, int like);

// Puts the default back for each signal whose handler is still `handler`.
void library_signals_uninstall(void (*handler)(int));

}  // namespace platform
