#include "platform/terminal/session/library_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// The kernel's rt_sigaction layout is the generic one on these; elsewhere
// the signals stay uncaught.
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__i386__))

namespace {

// The kernel's own first real-time signal; the C library's SIGRTMIN lies
// above the ones it keeps.
constexpr int kKernelFirstRealTime = 32;
constexpr int kKernelSignals = 64;
// Set by the C library on every handler it installs: return through its restorer.
constexpr unsigned long kRestorerFlag = 0x04000000;

// struct sigaction as the kernel has it.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;  // bit n-1: signal n
};

int kernel_action(int number, const KernelAction* action, KernelAction* previous) {
  return static_cast<int>(syscall(SYS_rt_sigaction, number, action, previous, sizeof(unsigned long)));
}

// The kernel's form of a signal set (signals 1 to 64).
unsigned long kernel_mask(const sigset_t& set) {
  unsigned long mask = 0;
  for (int number = 1; number <= kKernelSignals && number < NSIG; ++number) {
    if (sigismember(&set, number) == 1) mask |= 1UL << (number - 1);
  }
  return mask;
}

bool g_installed[kKernelSignals + 1] = {};  // by signal number: ours is in place

}  // namespace

void library_signals_install(void (*handler)(int), int flags, const sigset_t& mask, int like) {
  KernelAction model{};
  if (kernel_action(like, nullptr, &model) != 0) return;
  KernelAction ours{};
  ours.handler = handler;
  ours.flags = static_cast<unsigned long>(static_cast<unsigned int>(flags)) | (model.flags & kRestorerFlag);
  ours.restorer = model.restorer;
  ours.mask = kernel_mask(mask);
  for (int number = kKernelFirstRealTime; number < SIGRTMIN && number <= kKernelSignals; ++number) {
    KernelAction found{};
    g_installed[number] = kernel_action(number, nullptr, &found) == 0 && found.handler == SIG_DFL &&
                          kernel_action(number, &ours, nullptr) == 0;
  }
}

void library_signals_uninstall(void (*handler)(int)) {
  KernelAction default_action{};
  default_action.handler = SIG_DFL;
  for (int number = kKernelFirstRealTime; number <= kKernelSignals; ++number) {
    KernelAction found{};
    if (g_installed[number] && kernel_action(number, nullptr, &found) == 0 && found.handler == handler) {
      kernel_action(number, &default_action, nullptr);
    }
    g_installed[number] = false;
  }
}

#else

void library_signals_install(void (*)(int), int, const sigset_t&, int) {}
void library_signals_uninstall(void (*)(int)) {}

#endif

}  // namespace platform
