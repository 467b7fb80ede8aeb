#include "tests/support/pty/process_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace testing_support {

namespace {

// --- what the watchdog and the test share ---------------------------------
// Everything below up to the test's side runs in the watchdog too, which is
// forked from a test process that may have threads: only system calls and
// the caller's buffers, no allocation.

enum class Op : uint32_t { KillSession = 1, RemoveFolder = 2, Drop = 3 };

// One message from the test to the watchdog: one write of at most PIPE_BUF
// bytes, so messages from several threads never mix.
struct Message {
  Op op;
  uint32_t id;
  int32_t sid;     // KillSession
  char path[500];  // RemoveFolder, NUL-terminated
};
static_assert(sizeof(Message) <= PIPE_BUF);

// Reads a whole small file of /proc into `buffer` (up to `size` - 1 bytes, then a NUL); its length, or -1.
ssize_t proc_read(const char* path, char* buffer, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t length = 0;
  for (ssize_t n; length + 1 < size && (n = read(fd, buffer + length, size - 1 - length)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    length += static_cast<size_t>(n);
  }
  close(fd);
  buffer[length] = '\0';
  return static_cast<ssize_t>(length);
}

// "/proc/<pid>/<leaf>" into `out`.
void proc_path(char* out, pid_t pid, const char* leaf) {
  char digits[16];
  int n = 0;
  for (unsigned value = static_cast<unsigned>(pid); value > 0 || n == 0; value /= 10) digits[n++] = static_cast<char>('0' + value % 10);
  char* p = stpcpy(out, "/proc/");
  while (n > 0) *p++ = digits[--n];
  *p++ = '/';
  strcpy(p, leaf);
}

// A process's state letter and session from /proc/<pid>/stat; false when it is gone.
bool process_session(pid_t pid, char& state, pid_t& sid) {
  char path[64], stat[512];
  proc_path(path, pid, "stat");
  if (proc_read(path, stat, sizeof stat) <= 0) return false;
  // "pid (comm) state ppid pgrp session ...": the name may hold anything, so from its last ')'.
  const char* p = strrchr(stat, ')');
  if (!p) return false;
  state = p[2];
  // Then the parent, the process group and the session.
  char* field = const_cast<char*>(p) + 3;
  long session = 0;
  for (int i = 0; i < 3; ++i) session = strtol(field, &field, 10);
  sid = static_cast<pid_t>(session);
  return true;
}

// True when the environment a process started with holds `entry` as a whole entry.
bool environment_holds(pid_t pid, const char* entry, char* buffer, size_t size) {
  char path[64];
  proc_path(path, pid, "environ");
  const ssize_t length = proc_read(path, buffer, size);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(strlen(buffer + at)) + 1) {
    if (strcmp(buffer + at, entry) == 0) return true;
  }
  return false;
}

// Calls `visit(pid)` for every process but this one.
template <typename Visit>
void processes_each(Visit visit) {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  alignas(8) char entries[8192];
  for (long n; (n = syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      char* end = nullptr;
      const long pid = strtol(entry->d_name, &end, 10);
      if (pid > 0 && *end == '\0' && pid != getpid()) visit(static_cast<pid_t>(pid));
    }
  }
  close(proc);
}

// One round of SIGKILL to every live process of the sessions in `sids` or
// with `entry` in its environment (nullptr: none); how many were signalled.
int kill_round(const pid_t* sids, int sid_count, const char* entry, char* buffer, size_t size) {
  int killed = 0;
  processes_each([&](pid_t pid) {
    char state = 0;
    pid_t sid = 0;
    if (!process_session(pid, state, sid) || state == 'Z' || state == 'X') return;
    bool ours = false;
    for (int i = 0; i < sid_count && !ours; ++i) ours = sids[i] == sid;
    if (!ours && entry) ours = environment_holds(pid, entry, buffer, size);
    if (ours && kill(pid, SIGKILL) == 0) ++killed;
  });
  return killed;
}

// Rounds until nothing is left to kill, for up to 5 s.
void kill_until_none(const pid_t* sids, int sid_count, const char* entry, char* buffer, size_t size) {
  for (int round = 0; round < 250 && kill_round(sids, sid_count, entry, buffer, size) > 0; ++round) {
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
}

// --- the watchdog ---------------------------------------------------------

constexpr int kMaxCleanups = 256;
Message g_cleanups[kMaxCleanups];
int g_cleanup_count = 0;
char g_environ_buffer[256 * 1024];
char g_entry[128];

void watchdog_apply(const Message& message) {
  if (message.op == Op::Drop) {
    for (int i = 0; i < g_cleanup_count; ++i) {
      if (g_cleanups[i].id == message.id) g_cleanups[i--] = g_cleanups[--g_cleanup_count];
    }
  } else if (g_cleanup_count < kMaxCleanups) {
    g_cleanups[g_cleanup_count++] = message;
  }
}

// Removes a folder with rm -rf, waiting for it.
void watchdog_remove(const char* path) {
  const pid_t rm = fork();
  if (rm == 0) {
    const char* argv[] = {"rm", "-rf", "--", path, nullptr};
    const char* envp[] = {nullptr};
    execve("/bin/rm", const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    _exit(127);
  }
  if (rm > 0) waitpid(rm, nullptr, 0);
}

// The test has ended: its sessions and everything that carries its entry
// are killed, then its folders go.
[[noreturn]] void watchdog_clean_up() {
  pid_t sids[kMaxCleanups];
  int sid_count = 0;
  for (int i = 0; i < g_cleanup_count; ++i) {
    if (g_cleanups[i].op == Op::KillSession) sids[sid_count++] = g_cleanups[i].sid;
  }
  kill_until_none(sids, sid_count, g_entry, g_environ_buffer, sizeof g_environ_buffer);
  for (int i = 0; i < g_cleanup_count; ++i) {
    if (g_cleanups[i].op == Op::RemoveFolder) watchdog_remove(g_cleanups[i].path);
  }
  _exit(0);
}

// Only the pipe (as 3) and the test's pidfd (as 4) stay open: a terminal's
// end or ctest's output pipe held here would keep a hang-up or an end of
// output from coming.
void watchdog_descriptors(int messages, int pidfd) {
  const int null = open("/dev/null", O_RDWR);
  messages = fcntl(messages, F_DUPFD, 10);
  if (pidfd >= 0) pidfd = fcntl(pidfd, F_DUPFD, 10);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  dup2(messages, 3);
  if (pidfd >= 0) dup2(pidfd, 4);
  const int first_closed = pidfd >= 0 ? 5 : 4;
  if (syscall(SYS_close_range, first_closed, ~0U, 0) != 0) {
    for (int fd = first_closed; fd < 65536; ++fd) close(fd);
  }
}

// Waits for the test process to end (its pidfd readable, or every writer of
// the pipe gone), keeping the list of clean-ups the messages make.
[[noreturn]] void watchdog_run(int messages, int pidfd) {
  watchdog_descriptors(messages, pidfd);
  const bool has_pidfd = pidfd >= 0;
  signal(SIGPIPE, SIG_IGN);
  for (;;) {
    pollfd fds[2] = {{3, POLLIN, 0}, {4, POLLIN, 0}};
    if (poll(fds, has_pidfd ? 2 : 1, -1) < 0) continue;
    const bool test_ended = has_pidfd && (fds[1].revents & POLLIN);
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      // The last messages first: a clean-up the test made just before its end.
      fcntl(3, F_SETFL, O_NONBLOCK);
      Message message;
      ssize_t n;
      while ((n = read(3, &message, sizeof message)) == static_cast<ssize_t>(sizeof message)) watchdog_apply(message);
      if (n == 0) watchdog_clean_up();
      fcntl(3, F_SETFL, 0);
    }
    if (test_ended) watchdog_clean_up();
  }
}

// --- the test's side ------------------------------------------------------

struct Guard {
  std::mutex mutex;
  int messages = -1;  // the pipe's write end
  uint32_t next_id = 1;
  std::string entry;
};

// Starts the watchdog, once; the test's environment gets its entry.
Guard& guard() {
  static Guard* started = [] {
    auto* g = new Guard;
    const long now = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count());
    g->entry = "MEMOBAN_TEST_GUARD=" + std::to_string(getpid()) + "-" + std::to_string(now);
    if (g->entry.size() >= sizeof g_entry) throw std::logic_error("guard entry too long");
    strcpy(g_entry, g->entry.c_str());
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("guard: pipe failed");
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    // Forked twice, in a session of its own: neither in the test's process
    // tree nor in its process group or session.
    const pid_t first = fork();
    if (first == 0) {
      setsid();
      if (fork() != 0) _exit(0);
      watchdog_run(pipe_fds[0], pidfd);
    }
    close(pipe_fds[0]);
    if (pidfd >= 0) close(pidfd);
    if (first < 0) throw std::runtime_error("guard: fork failed");
    waitpid(first, nullptr, 0);
    g->messages = pipe_fds[1];
    const size_t equals = g->entry.find('=');
    setenv(g->entry.substr(0, equals).c_str(), g->entry.substr(equals + 1).c_str(), 1);
    return g;
  }();
  return *started;
}

uint32_t guard_send(Op op, uint32_t id, pid_t sid, const std::string& path) {
  Guard& g = guard();
  std::lock_guard lock(g.mutex);
  Message message{op, id, sid, {}};
  if (path.size() >= sizeof message.path) throw std::logic_error("guard: path too long: " + path);
  strcpy(message.path, path.c_str());
  if (op != Op::Drop) message.id = g.next_id++;
  if (write(g.messages, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
    throw std::runtime_error("guard: the watchdog is gone");
  }
  return message.id;
}

}  // namespace

const std::string& guard_environment_entry() { return guard().entry; }

GuardedCleanup GuardedCleanup::session(pid_t sid) { return GuardedCleanup(guard_send(Op::KillSession, 0, sid, "")); }

GuardedCleanup GuardedCleanup::folder(const std::string& path) {
  return GuardedCleanup(guard_send(Op::RemoveFolder, 0, 0, path));
}

GuardedCleanup::GuardedCleanup(GuardedCleanup&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

GuardedCleanup& GuardedCleanup::operator=(GuardedCleanup&& other) noexcept {
  if (this != &other) {
    reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void GuardedCleanup::reset() {
  if (id_ == 0) return;
  try {
    guard_send(Op::Drop, std::exchange(id_, 0), 0, "");
  } catch (const std::exception&) {
    // A watchdog that is gone has nothing left to drop.
  }
}

GuardedFolder::GuardedFolder(const std::string& prefix) {
  const char* base = std::getenv("TEST_TMPDIR");
  if (!base) base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
  cleanup_ = GuardedCleanup::folder(path_);
}

GuardedFolder::~GuardedFolder() {
  const pid_t rm = fork();
  if (rm == 0) {
    execl("/bin/rm", "rm", "-rf", "--", path_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (rm > 0) waitpid(rm, nullptr, 0);
}

void session_kill(pid_t sid) {
  std::vector<char> buffer(4096);
  kill_until_none(&sid, 1, nullptr, buffer.data(), buffer.size());
}

std::vector<pid_t> processes_with_environment(const std::string& entry) {
  std::vector<char> buffer(256 * 1024);
  std::vector<pid_t> found;
  processes_each([&](pid_t pid) {
    char state = 0;
    pid_t sid = 0;
    if (process_session(pid, state, sid) && state != 'Z' && environment_holds(pid, entry.c_str(), buffer.data(), buffer.size())) {
      found.push_back(pid);
    }
  });
  return found;
}

}  // namespace testing_support
