#include "platform/terminal/session/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/session/library_signals.h"
#include "platform/terminal/session/tty_io.h"

#if defined(MEMOBAN_SANITIZE)
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace {

// Handlers only touch lock-free atomics, plain data fixed before install and
// async-signal-safe calls.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

void handler_end(int number);
void handler_stop(int number);
void handler_resume(int number);
void handler_retake_terminal();
void handler_resize(int number);
void handler_break(int number);

// What the binding does with a signal it handles.
enum class Treatment : uint8_t {
  EndAsync,  // sent by someone (kill, a timer, a resource limit): restore, then end by it
  EndFault,  // raised by the program's own fault: restore, then end by it
  Stop,      // SIGTSTP: restore, stop, and take the terminal again after SIGCONT
  Resume,    // SIGCONT: raw again, repaint due
  Resize,    // SIGWINCH: repaint due
  Break,     // SIGINT: the break key
};

// How a treatment installs its handler.
struct TreatmentRow {
  void (*handler)(int);
  int flags;
  bool keep_if_ignored;   // the launcher ignored it (nohup, a background job): leave it so
  bool held_by_hold;      // SignalHold keeps it back while the main flow writes or hands back
  bool held_in_handlers;  // held while any other handler of ours runs
  bool through_stalled_write;  // let through while a held frame write waits for the terminal
};

// The ending handlers run once with the default action restored
// (SA_RESETHAND) and the signal not held back (SA_NODEFER), so raising it
// again from the handler ends the program the way the signal would have.
constexpr int kEndFlags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;

// Indexed by Treatment. Faults are never held back: a fault raised while
// blocked ends the process at once, with no restoring. A stop stays held
// over a stalled frame write: the rest of the frame would land on the
// user's screen after the stop's hand-back.
constexpr TreatmentRow kTreatments[] = {
    {handler_end, kEndFlags, true, true, true, true},                  // EndAsync
    {handler_end, kEndFlags, false, false, false, false},              // EndFault
    {handler_stop, SA_ONSTACK | SA_RESTART, true, true, true, false},  // Stop
    {handler_resume, SA_RESTART, false, true, true, false},            // Resume
    {handler_resize, SA_RESTART, false, false, true, false},           // Resize
    {handler_break, SA_RESTART, true, false, true, false},             // Break
};

// A signal the binding handles, and how.
struct HandledSignal {
  int number;
  Treatment treatment;
};

// Every signal whose default action ends the process, bar SIGKILL, and
// SIGPIPE, which the platform ignores; the real-time signals, which end it
// too, are added by signals_for_each. Under the sanitizers the synchronous
// faults are left to them: their report ends in the death callback, which
// restores the terminal as well.
constexpr HandledSignal kHandled[] = {
    {SIGTERM, Treatment::EndAsync},
    {SIGHUP, Treatment::EndAsync},
    {SIGQUIT, Treatment::EndAsync},
    {SIGUSR1, Treatment::EndAsync},
    {SIGUSR2, Treatment::EndAsync},
    {SIGALRM, Treatment::EndAsync},
    {SIGVTALRM, Treatment::EndAsync},
    {SIGPROF, Treatment::EndAsync},
    {SIGXCPU, Treatment::EndAsync},  // ulimit -t
    {SIGXFSZ, Treatment::EndAsync},  // ulimit -f
    {SIGIO, Treatment::EndAsync},    // SIGPOLL: its default ends the process on Linux
#if defined(SIGPWR)
    {SIGPWR, Treatment::EndAsync},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, Treatment::EndAsync},
#endif
    {SIGABRT, Treatment::EndFault},
    {SIGILL, Treatment::EndFault},
    {SIGTRAP, Treatment::EndFault},
    {SIGSYS, Treatment::EndFault},
#if !defined(MEMOBAN_SANITIZE)
    {SIGSEGV, Treatment::EndFault},
    {SIGBUS, Treatment::EndFault},
    {SIGFPE, Treatment::EndFault},
#endif
    {SIGTSTP, Treatment::Stop},
    {SIGCONT, Treatment::Resume},
    {SIGWINCH, Treatment::Resize},
    {SIGINT, Treatment::Break},
};

// Calls visit(number, row) for every signal the binding handles. The
// real-time range is asked at run time: the C library keeps its lowest
// numbers for itself.
template <typename Visit>
void signals_for_each(Visit visit) {
  for (const HandledSignal& handled : kHandled) {
    visit(handled.number, kTreatments[static_cast<size_t>(handled.treatment)]);
  }
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    visit(number, kTreatments[static_cast<size_t>(Treatment::EndAsync)]);
  }
}

// An alternate stack large enough for the handlers even after a stack overflow.
constexpr size_t kAltStackBytes = 64 * 1024;

// Everything the handlers read. Written only while no handler is installed.
struct HandlerState {
  bool installed = false;
  int tty_fd = -1;
  termios saved_modes{};
  termios raw_modes{};
  // The bytes that undo the program's modes; changed by the main flow while
  // installed as the run owes more back (a cursor shape, a title), so a
  // handler reads leave_size first (0 only while being changed).
  char leave[kMaxLeaveBytes] = {};
  std::atomic<size_t> leave_size{0};
  // The bytes that put the user's screen back after the leave sequence, on
  // a terminal without an alternate screen; changed by the main flow while
  // installed, so a handler reads write_back_size first (0: none, or being changed).
  char write_back[kMaxWriteBackBytes] = {};
  std::atomic<size_t> write_back_size{0};
  int wake_read = -1, wake_write = -1;  // the self-pipe; -1: none
  std::atomic<bool> screen_entered{false};
  // Until when answers to the start-up queries may still come (monotonic
  // ns); 0: none due.
  std::atomic<int64_t> answers_due_until{0};
  std::atomic<bool> break_pressed{false}, resized{false}, resumed{false};
  struct sigaction previous[NSIG] = {};  // by signal number: what to put back
  bool replaced[NSIG] = {};              // previous[n] holds what to put back
  struct sigaction stop_action {};       // handler_stop's own, put back after a stop
  stack_t previous_stack{};
  void* alt_stack = nullptr;
};
HandlerState g_handlers;

// Wakes the main flow; a full pipe is already a wake-up.
void handler_wake() {
  char byte = 1;
  ssize_t ignored = write(g_handlers.wake_write, &byte, 1);
  (void)ignored;
}

// How long the input must rest, once some of the answers came, before the
// rest counts as never coming: a terminal sends them all at once.
constexpr int64_t kAnswersRestNs = 50'000'000;

// Answers to the start-up queries that are still on their way (over a slow
// link) would be typed at the shell's prompt once the program has ended:
// they are read away first, while the input is still raw, until the input
// rests after some came or their time is up.
void handler_read_away_answers() {
  const int64_t due_until = g_handlers.answers_due_until.exchange(0);
  int64_t limit = due_until;
  while (monotonic_now_ns() < limit) {
    pollfd terminal{g_handlers.tty_fd, POLLIN, 0};
    const int ready = fds_wait(&terminal, 1, limit);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (terminal.revents & POLLIN) == 0) return;
    char bytes[256];
    if (read(g_handlers.tty_fd, bytes, sizeof bytes) <= 0) return;
    limit = std::min(due_until, monotonic_now_ns() + kAnswersRestNs);
  }
}

// Hands the terminal back from a handler: CAN, the leave sequence, then the
// user's screen written back where there is no alternate screen to leave.
// CAN goes out on every restore from a handler: whether a write was cut is
// a race (a stalled write's poll can see the terminal drain before it sees
// the signal, finish the frame and only then let the handler run), and the
// byte costs nothing where nothing was cut.
// The modes go back at once rather than after the output drains: the tty
// applies its output processing when bytes are written, not when they
// drain. The writes share one time limit: a handler must not hang on a
// terminal that stopped draining.
void handler_restore_terminal() {
  int saved_errno = errno;
  if (g_handlers.screen_entered.exchange(false)) {
    const int64_t deadline_ns = monotonic_now_ns() + kHandBackLimitNs;
    fd_write_all_within(g_handlers.tty_fd, kCancelSequence.data(), kCancelSequence.size(), deadline_ns);
    fd_write_all_within(g_handlers.tty_fd, g_handlers.leave, g_handlers.leave_size.load(), deadline_ns);
    fd_write_all_within(g_handlers.tty_fd, g_handlers.write_back, g_handlers.write_back_size.load(), deadline_ns);
  }
  handler_read_away_answers();
  tcsetattr(g_handlers.tty_fd, TCSANOW, &g_handlers.saved_modes);
  errno = saved_errno;
}

// Every ending signal: restore, then end by the signal.
void handler_end(int number) {
  handler_restore_terminal();
  // The C library's raise refuses the signals it keeps for itself.
  if (raise(number) != 0) kill(getpid(), number);
}

// SIGTSTP: restore, stop with the default action, and after SIGCONT take
// the signal again. handler_resume does the rest of coming back.
void handler_stop(int number) {
  int saved_errno = errno;
  handler_restore_terminal();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(number, &default_action, nullptr);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, number);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  raise(number);  // the process stops here until SIGCONT
  sigaction(number, &g_handlers.stop_action, nullptr);
  // The kernel drops a stop sent to an orphaned process group (a session
  // leader, a job whose shell is gone), so no SIGCONT follows: take the
  // terminal back here as the resume would. After a real stop the SIGCONT
  // handler does the same again, which is harmless.
  handler_retake_terminal();
  errno = saved_errno;
}

// Raw input again at once, and a repaint due in the main flow.
void handler_retake_terminal() {
  tcsetattr(g_handlers.tty_fd, TCSANOW, &g_handlers.raw_modes);
  g_handlers.resumed.store(true);
  handler_wake();
}

// SIGCONT: the terminal is the program's again.
void handler_resume(int) {
  int saved_errno = errno;
  handler_retake_terminal();
  errno = saved_errno;
}

// SIGWINCH: the main flow repaints at the new size.
void handler_resize(int) {
  int saved_errno = errno;
  g_handlers.resized.store(true);
  handler_wake();
  errno = saved_errno;
}

// SIGINT: the break key, queued by the main flow.
void handler_break(int) {
  int saved_errno = errno;
  g_handlers.break_pressed.store(true);
  handler_wake();
  errno = saved_errno;
}

#if defined(MEMOBAN_SANITIZE)
// A sanitizer report ends the program without running signal handlers.
void sanitizer_death_restore() { handler_restore_terminal(); }
#endif

// The signals a treatment property selects, except `number` itself.
sigset_t signals_selected(bool TreatmentRow::*held, int number) {
  sigset_t selected;
  sigemptyset(&selected);
  signals_for_each([&](int other, const TreatmentRow& row) {
    if (row.*held && other != number) sigaddset(&selected, other);
  });
  return selected;
}

// Puts back the dispositions replaced so far.
void signals_restore_dispositions() {
  for (int number = 1; number < NSIG; ++number) {
    if (g_handlers.replaced[number]) sigaction(number, &g_handlers.previous[number], nullptr);
    g_handlers.replaced[number] = false;
  }
}

// Installs the handler of one signal; false when the system refuses.
bool signals_install_one(int number, const TreatmentRow& row) {
  struct sigaction previous {};
  if (sigaction(number, nullptr, &previous) != 0) return false;
  if (row.keep_if_ignored && previous.sa_handler == SIG_IGN) return true;
  struct sigaction action {};
  action.sa_handler = row.handler;
  action.sa_flags = row.flags;
  action.sa_mask = signals_selected(&TreatmentRow::held_in_handlers, number);
  if (number == SIGTSTP) g_handlers.stop_action = action;
  if (sigaction(number, &action, &g_handlers.previous[number]) != 0) return false;
  g_handlers.replaced[number] = true;
  return true;
}

// A locked run ignores the stops: its terminal must stay locked whoever
// sends them. The dispositions found at install are the ones put back.
bool signals_ignore_stops() {
  for (int number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    if (sigaction(number, &ignore, &previous) != 0) return false;
    if (g_handlers.replaced[number]) continue;
    g_handlers.previous[number] = previous;
    g_handlers.replaced[number] = true;
  }
  return true;
}

// The self-pipe, both ends non-blocking: a handler never waits on it and the
// main flow drains it without waiting.
bool signals_open_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  g_handlers.wake_read = ends[0];
  g_handlers.wake_write = ends[1];
  return true;
}

void signals_close_wake_pipe() {
  if (g_handlers.wake_read >= 0) close(g_handlers.wake_read);
  if (g_handlers.wake_write >= 0) close(g_handlers.wake_write);
  g_handlers.wake_read = g_handlers.wake_write = -1;
}

// The alternate stack, so a handler still runs after the stack overflowed.
bool signals_open_alt_stack() {
  g_handlers.alt_stack = std::malloc(kAltStackBytes);
  if (g_handlers.alt_stack == nullptr) return false;
  stack_t stack{};
  stack.ss_sp = g_handlers.alt_stack;
  stack.ss_size = kAltStackBytes;
  if (sigaltstack(&stack, &g_handlers.previous_stack) == 0) return true;
  std::free(g_handlers.alt_stack);
  g_handlers.alt_stack = nullptr;
  return false;
}

// Puts back the signal stack found at install.
void signals_close_alt_stack() {
  if (g_handlers.alt_stack == nullptr) return;
  sigaltstack(&g_handlers.previous_stack, nullptr);
  std::free(g_handlers.alt_stack);
  g_handlers.alt_stack = nullptr;
}

// What the handlers read, for a new install: nothing noticed yet, no
// screen entered, no write-back, no answers due.
void signals_state_reset(int tty_fd, const termios& saved_modes, const termios& raw_modes, std::string_view leave) {
  g_handlers.tty_fd = tty_fd;
  leave.copy(g_handlers.leave, leave.size());
  g_handlers.leave_size.store(leave.size());
  g_handlers.saved_modes = saved_modes;
  g_handlers.raw_modes = raw_modes;
  g_handlers.screen_entered.store(false);
  g_handlers.write_back_size.store(0);
  g_handlers.answers_due_until.store(0);
  g_handlers.break_pressed.store(false);
  g_handlers.resized.store(false);
  g_handlers.resumed.store(false);
}

// Every handler, and the stops ignored where `stops_ignored`; false, with
// every disposition put back, when the system refuses one.
bool signals_install_dispositions(bool stops_ignored) {
  bool all_installed = true;
  signals_for_each([&](int number, const TreatmentRow& row) {
    if (all_installed) all_installed = signals_install_one(number, row);
  });
  if (all_installed && stops_ignored) all_installed = signals_ignore_stops();
  if (!all_installed) signals_restore_dispositions();
  return all_installed;
}

}  // namespace

bool signals_install(int tty_fd, const termios& saved_modes, const termios& raw_modes, std::string_view leave,
                     bool stops_ignored) {
  if (g_handlers.installed || leave.size() > kMaxLeaveBytes) return false;
  signals_state_reset(tty_fd, saved_modes, raw_modes, leave);
  if (!signals_open_wake_pipe()) return false;
  if (!signals_open_alt_stack()) {
    signals_close_wake_pipe();
    return false;
  }
  if (!signals_install_dispositions(stops_ignored)) {
    signals_close_alt_stack();
    signals_close_wake_pipe();
    return false;
  }
  // Last, lending the return path of a handler just installed the usual way.
  library_signals_install(handler_end, kEndFlags, signals_selected(&TreatmentRow::held_in_handlers, 0), SIGWINCH);
#if defined(MEMOBAN_SANITIZE)
  __sanitizer_set_death_callback(sanitizer_death_restore);
#endif
  g_handlers.installed = true;
  return true;
}

void signals_uninstall() {
  if (!g_handlers.installed) return;
#if defined(MEMOBAN_SANITIZE)
  __sanitizer_set_death_callback(nullptr);
#endif
  library_signals_uninstall(handler_end);
  signals_restore_dispositions();
  signals_close_alt_stack();
  signals_close_wake_pipe();
  g_handlers.installed = false;
}

int signals_wake_fd() { return g_handlers.wake_read; }

SignalNews signals_collect() {
  SignalNews news;
  if (!g_handlers.installed) return news;
  char drained[64];
  while (read(g_handlers.wake_read, drained, sizeof drained) > 0) {
  }
  news.break_pressed = g_handlers.break_pressed.exchange(false);
  news.resized = g_handlers.resized.exchange(false);
  news.resumed = g_handlers.resumed.exchange(false);
  return news;
}

void signals_note_screen_entered(bool entered) { g_handlers.screen_entered.store(entered); }

void signals_note_answers_due(int64_t until_ns) { g_handlers.answers_due_until.store(until_ns); }

bool signals_set_write_back(std::string_view bytes) {
  // Held, so no ending signal reads the bytes half changed; a fault in
  // between finds the size 0 and writes none.
  SignalHold hold;
  g_handlers.write_back_size.store(0);
  if (bytes.size() > kMaxWriteBackBytes) return false;
  bytes.copy(g_handlers.write_back, bytes.size());
  g_handlers.write_back_size.store(bytes.size());
  return true;
}

bool signals_set_leave(std::string_view leave) {
  if (leave.size() > kMaxLeaveBytes) return false;
  // Held, as the write-back: no ending signal reads the bytes half changed.
  SignalHold hold;
  g_handlers.leave_size.store(0);
  leave.copy(g_handlers.leave, leave.size());
  g_handlers.leave_size.store(leave.size());
  return true;
}

SignalHold::SignalHold() {
  const sigset_t held = signals_selected(&TreatmentRow::held_by_hold, 0);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int SignalHold::write_all(int fd, const char* data, size_t size) const {
  // While it waits, the mask is the one the hold found, with the stop and
  // the resume still held: nothing is being written then, and an ending
  // handler that comes ends any sequence the wait cut in half before it restores.
  sigset_t wait_mask = previous_;
  signals_for_each([&](int number, const TreatmentRow& row) {
    if (row.held_by_hold && !row.through_stalled_write) sigaddset(&wait_mask, number);
  });
  return fd_write_all_waiting(fd, data, size, wait_mask);
}

}  // namespace platform
