#include "platform/terminal/readback/screen_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/session/tty_io.h"

extern char** environ;

namespace platform {
namespace {

// The largest /dev/vcsaN image: 255 rows of 255 cells after the header.
constexpr size_t kVcsaMaxBytes = 4 + 2 * 255 * 255;

// The value of an environment variable, empty when it is not set.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// SIGCHLD at its default while a tool runs: a caller that ignores it would
// have the child reaped behind our back, and its exit status lost.
class ChildSignalDefault {
 public:
  ChildSignalDefault() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGCHLD, &default_action, &saved_);
  }
  ~ChildSignalDefault() { sigaction(SIGCHLD, &saved_, nullptr); }
  ChildSignalDefault(const ChildSignalDefault&) = delete;
  ChildSignalDefault& operator=(const ChildSignalDefault&) = delete;

 private:
  struct sigaction saved_ {};
};

// Starts the program with standard output on `output_fd`, every signal at
// its default and none blocked (whatever this process ignores or holds);
// -1 when it cannot be started.
pid_t tool_spawn(const std::vector<std::string>& argv, int output_fd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Reads the pipe to its end; nullopt past the deadline or past max_bytes.
std::optional<std::string> tool_collect(int fd, int64_t deadline_ns, size_t max_bytes) {
  std::string output;
  char buffer[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int count = fds_wait(&ready, 1, deadline_ns);
    if (count == 0) return std::nullopt;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return output;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (output.size() + static_cast<size_t>(got) > max_bytes) return std::nullopt;
    output.append(buffer, static_cast<size_t>(got));
  }
}

// Waits for the child until the deadline, killing it then; true when it
// exited with status 0.
bool tool_reap(pid_t pid, int64_t deadline_ns) {
  constexpr int64_t kPollStepNs = 1'000'000;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    const int64_t now = monotonic_now_ns();
    if (now >= deadline_ns) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    // Only after the child closed its output and has not yet exited, which
    // is a matter of microseconds: short steps up to the deadline.
    sleep_until(std::min(now + kPollStepNs, deadline_ns));
  }
}

// The name of the terminal device behind `fd`, empty when it has none.
std::string tty_name(int fd) {
  char name[PATH_MAX];
  if (fd < 0 || ttyname_r(fd, name, sizeof name) != 0) return "";
  return name;
}

// True unless the device at `path` is known to be another terminal than
// `tty_fd` (which may be /dev/tty, a name for whichever is the process's own).
bool tty_may_be(int tty_fd, const std::string& path) {
  struct stat named {};
  const std::optional<dev_t> own = tty_fd >= 0 ? tty_device(tty_fd) : std::nullopt;
  if (!own || path.empty() || stat(path.c_str(), &named) != 0) return true;
  return *own == named.st_rdev;
}

// tmux: the pane's cursor and size, then its content with colours, in one
// run; nothing when the pane is not this terminal (tmux runs outside a GNU
// screen that the program runs in, say).
std::optional<TerminalCapture> tmux_read(const ScreenSources& s, int tty_fd, std::optional<std::string>& title) {
  // The pane's title in the same run: every tmux run costs milliseconds of
  // the start-up, and the title comes after the capture's known rows.
  const std::vector<std::string> argv = {
      s.tmux_program, "display-message", "-p", "-t", s.tmux_pane,
      "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{pane_tty}",
      ";", "capture-pane", "-p", "-e", "-N", "-t", s.tmux_pane,
      ";", "display-message", "-p", "-t", s.tmux_pane, "#{pane_title}"};
  const std::optional<std::string> output = tool_run(argv, s.time_limit_ns);
  if (!output) return std::nullopt;
  std::string_view rest;
  std::optional<TerminalCapture> capture = capture_from_tmux(*output, &rest);
  if (!capture || !tty_may_be(tty_fd, capture->device)) return std::nullopt;
  // tmux's title of the pane, without the line end tmux adds.
  const size_t line_end = rest.find('\n');
  if (line_end != std::string_view::npos && line_end <= 4096) title = std::string(rest.substr(0, line_end));
  return capture;
}

// The parent of process `pid`; nullopt when it cannot be read.
std::optional<pid_t> process_parent(pid_t pid) {
  const std::optional<std::string> stat = file_read("/proc/" + std::to_string(pid) + "/stat", 4096);
  // "pid (name) state parent ...", where the name may hold blanks and parentheses.
  const size_t name_end = stat ? stat->rfind(')') : std::string::npos;
  if (name_end == std::string::npos) return std::nullopt;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat->c_str() + name_end + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
  return parent;
}

// The value of `name` in the environment process `pid` was started with:
// empty when it has none, nullopt when that environment cannot be read.
std::optional<std::string> process_start_variable(pid_t pid, std::string_view name) {
  const std::optional<std::string> environment =
      file_read("/proc/" + std::to_string(pid) + "/environ", size_t{4} << 20);
  if (!environment) return std::nullopt;
  const std::string prefix = std::string(name) + "=";
  for (size_t at = 0; at < environment->size();) {
    const size_t end = std::min(environment->find('\0', at), environment->size());
    const std::string_view entry = std::string_view(*environment).substr(at, end - at);
    if (entry.starts_with(prefix)) return std::string(entry.substr(prefix.size()));
    at = end + 1;
  }
  return std::string();
}

// The screen server's process id at the head of STY ("<pid>.<name>").
std::optional<pid_t> screen_server_pid(std::string_view session) {
  const size_t dot = session.find('.');
  pid_t pid = 0;
  if (dot == std::string_view::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(session.data(), session.data() + dot, pid);
  if (error != std::errc() || end != session.data() + dot || pid <= 0) return std::nullopt;
  return pid;
}

// The screen arguments that name the session and, when known, the window.
std::vector<std::string> screen_argv(const ScreenSources& s) {
  std::vector<std::string> argv = {s.screen_program, "-S", s.screen_session};
  if (!s.screen_window.empty()) {
    argv.push_back("-p");
    argv.push_back(s.screen_window);
  }
  return argv;
}

// The hardcopy screen writes at `path` once it holds all `rows` lines, read
// before the deadline. Screen writes it after its client has returned, and
// nothing it answers tells when: asking it anything else (its `info`) shows
// a message that holds the window's output for seconds.
std::optional<std::string> hardcopy_wait(const std::string& path, int rows, int64_t deadline_ns) {
  constexpr int64_t kPollStepNs = 1'000'000;
  for (;;) {
    std::optional<std::string> copy = file_read(path, size_t{8} << 20);
    if (copy && std::count(copy->begin(), copy->end(), '\n') >= rows) return copy;
    const int64_t now = monotonic_now_ns();
    if (now >= deadline_ns) return std::nullopt;
    sleep_until(std::min(now + kPollStepNs, deadline_ns));
  }
}

// The user's own folder for hardcopies, made when missing: in the runtime
// folder, else in the temporary one. It is never removed: screen busy or
// stopped past the time limit writes its copy later, and a name freed in
// between could be taken by anyone who may write to the parent (a sticky
// /tmp), with the user's screen landing in their folder. So it is used only
// when it is a real folder of this user's that nobody else may enter.
std::optional<std::string> hardcopy_folder(const ScreenSources& s) {
  const std::string folder = !s.runtime_folder.empty() ? s.runtime_folder + "/memoban"
                                                       : s.temporary_folder + "/memoban-" + std::to_string(geteuid());
  mkdir(folder.c_str(), 0700);  // an existing one is checked like a new one
  struct stat found {};
  if (lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != geteuid() ||
      (found.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::nullopt;
  }
  return folder;
}

// Removes the copies screen wrote after their run had given up on them,
// once they are too old for any run to be still waiting for them.
void hardcopy_sweep(const std::string& folder) {
  constexpr time_t kStaleSeconds = 60;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(listing)) {
    struct stat found {};
    if (std::string_view(entry->d_name).starts_with("hardcopy-") &&
        fstatat(dirfd(listing), entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 && now - found.st_mtime > kStaleSeconds) {
      unlinkat(dirfd(listing), entry->d_name, 0);
    }
  }
  closedir(listing);
}

// GNU screen: a hardcopy of the window into a file of this run's own in the
// user's hardcopy folder, removed once read or given up on.
std::optional<TerminalCapture> screen_read(const ScreenSources& s, int tty_fd) {
  const std::optional<std::string> folder = hardcopy_folder(s);
  if (!folder) return std::nullopt;
  hardcopy_sweep(*folder);
  std::string path = *folder + "/hardcopy-XXXXXX";
  const int made = mkostemp(path.data(), O_CLOEXEC);
  if (made < 0) return std::nullopt;
  close(made);
  std::vector<std::string> argv = screen_argv(s);
  argv.insert(argv.end(), {"-X", "hardcopy", path});
  const TtySize size = tty_fd >= 0 ? tty_size(tty_fd) : TtySize{};
  const int64_t deadline = monotonic_now_ns() + s.time_limit_ns;
  std::optional<std::string> copy;
  if (tool_run(argv, s.time_limit_ns)) copy = hardcopy_wait(path, size.rows, deadline);
  unlink(path.c_str());
  if (!copy) return std::nullopt;
  return capture_from_screen(*copy, size.rows, size.columns);
}

// The screen image of the Linux console `own_tty`.
std::optional<TerminalCapture> console_read(const ScreenSources& s, const std::string& own_tty) {
  const std::string path = s.vcsa_path.empty() ? console_image_path(own_tty) : s.vcsa_path;
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> image = file_read(path, kVcsaMaxBytes);
  if (!image) return std::nullopt;
  return capture_from_vcsa(*image);
}

}  // namespace

std::string console_image_path(std::string_view tty_path) {
  constexpr std::string_view kConsolePrefix = "/dev/tty";
  if (!tty_path.starts_with(kConsolePrefix) || tty_path.size() == kConsolePrefix.size() ||
      tty_path.find_first_not_of("0123456789", kConsolePrefix.size()) != std::string_view::npos) {
    return "";
  }
  return "/dev/vcsa" + std::string(tty_path.substr(kConsolePrefix.size()));
}

bool screen_window_is_own(int tty_fd, const ScreenSources& sources) {
  // Without a terminal there is no window to tell apart, and nothing is shown.
  if (tty_fd < 0) return true;
  // GNU screen starts each window (and its blanker) as a child of the server
  // that opens a session on the window's own terminal, with WINDOW set to
  // its number (the blanker has none). Nothing it answers names a window's
  // terminal, so the session on ours is asked instead.
  const std::optional<pid_t> server = screen_server_pid(sources.screen_session);
  const pid_t leader = tcgetsid(tty_fd);
  if (!server || leader <= 0 || process_parent(leader) != server) return false;
  return process_start_variable(leader, "WINDOW") == sources.screen_window;
}

ScreenSources screen_sources_from_environment() {
  ScreenSources s;
  if (!environment_value("TMUX").empty()) s.tmux_pane = environment_value("TMUX_PANE");
  s.screen_session = environment_value("STY");
  s.screen_window = environment_value("WINDOW");
  const std::string temporary = environment_value("TMPDIR");
  if (!temporary.empty()) s.temporary_folder = temporary;
  // Only an absolute one: a relative name would depend on the working folder.
  const std::string runtime = environment_value("XDG_RUNTIME_DIR");
  if (runtime.starts_with('/')) s.runtime_folder = runtime;
  return s;
}

ScreenReadBack screen_read_back(int tty_fd, const ScreenSources& sources) {
  ScreenReadBack back;
  if (!sources.tmux_pane.empty()) {
    back.capture = tmux_read(sources, tty_fd, back.tmux_pane_title);
    if (back.capture) return back;
  }
  if (!sources.screen_session.empty() && screen_window_is_own(tty_fd, sources)) {
    back.inside_gnu_screen = true;
    if (sources.screen_hardcopy) back.capture = screen_read(sources, tty_fd);
    if (back.capture) return back;
  }
  back.capture = console_read(sources, tty_name(tty_fd));
  return back;
}

std::optional<std::string> tool_run(const std::vector<std::string>& argv, int64_t time_limit_ns, size_t max_bytes) {
  if (argv.empty()) return std::nullopt;
  const int64_t deadline = monotonic_now_ns() + time_limit_ns;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  ChildSignalDefault child_signal;
  const pid_t pid = tool_spawn(argv, pipe_fds[1]);
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  std::optional<std::string> output = tool_collect(pipe_fds[0], deadline, max_bytes);
  close(pipe_fds[0]);
  // Reaped even after a failed read, so no child outlives the start-up.
  const bool succeeded = tool_reap(pid, output ? deadline : 0);
  if (!succeeded) return std::nullopt;
  return output;
}

std::optional<std::string> file_read(const std::string& path, size_t max_bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || content.size() + static_cast<size_t>(got) > max_bytes) {
      close(fd);
      if (got == 0) return content;
      return std::nullopt;
    }
    content.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace platform
