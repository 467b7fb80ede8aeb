// Whole-program figures on a pseudo-terminal: the real memoban binary, its
// screen read back through libvterm.
//   start-up: from fork to the first box on the terminal
//   key latency: from a key press to the user's screen back, and to the exit
//   idle CPU: CPU time the saver uses over a long run (it should sleep)
//   peak memory: the largest resident set of each run (the kernel's own count)
//   inside tmux: from the start in a pane to the first box on the client's
//     terminal, with the screen read back and without, and the time of the
//     tmux run that reads it back (display-message and capture-pane) alone
// With --vs, memoban and another saver (by default the curses saver
// memoban_curses_saver) run alternately, run for run, and their medians are
// printed side by side with the targets; it exits 1 when one is missed.
// Usage: memoban_pty_bench [--idle-seconds N] [--runs N] [--no-tmux] [--vs [PATH]] [path-to-memoban]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "tests/support/pty/pty_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing_support::program_path;
using testing_support::PtyTerminal;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool box_shown(const PtyTerminal& terminal) { return testing_support::framed_row(terminal, "AWAY") >= 0; }

// The whole box on the screen: the message row and the frame rows above and below it.
bool box_complete(const PtyTerminal& terminal) {
  const int row = testing_support::framed_row(terminal, "AWAY");
  if (row < 1 || row + 1 >= terminal.rows()) return false;
  const std::string above = terminal.row_text(row - 1), below = terminal.row_text(row + 1);
  const bool top = above.find("┐") != std::string::npos || above.find("╗") != std::string::npos;
  return top && (below.find("┘") != std::string::npos || below.find("╝") != std::string::npos);
}

// Waits for the program to end without reaping it, and returns the largest
// resident set it had, in KiB: the raw waitid system call fills in the
// child's resource use, and WNOWAIT leaves it for the terminal to reap.
long peak_rss_kib(pid_t pid) {
  siginfo_t info{};
  rusage usage{};
  if (syscall(SYS_waitid, P_PID, pid, &info, WEXITED | WNOWAIT, &usage) != 0) return -1;
  return usage.ru_maxrss;
}

struct Sample {
  double startup_ms, screen_back_ms, exit_ms;
  long peak_rss_kib;
};

// One run: start, wait for the whole box, press a key.
Sample run_once(const std::string& binary) {
  PtyTerminal terminal;
  terminal.prefill("user screen\r\n");
  Clock::time_point started = Clock::now();
  terminal.start({binary, "away"});
  terminal.wait_until([&] { return box_complete(terminal); });
  Sample s{};
  s.startup_ms = milliseconds(Clock::now() - started);
  // Let the saver settle into its pause before the key.
  terminal.wait_until([] { return false; }, 300ms);
  size_t before = terminal.output().size();
  Clock::time_point pressed = Clock::now();
  terminal.type("k");
  terminal.wait_until([&] { return terminal.output().find("\x1b[?1049l", before) != std::string::npos; });
  s.screen_back_ms = milliseconds(Clock::now() - pressed);
  s.peak_rss_kib = peak_rss_kib(terminal.pid());
  s.exit_ms = milliseconds(Clock::now() - pressed);
  terminal.reap();
  return s;
}

// CPU time of a saver left alone for `seconds`.
double idle_cpu_ms(const std::string& binary, int seconds) {
  double before = children_cpu_ms();
  {
    PtyTerminal terminal;
    terminal.start({binary, "away"});
    terminal.wait_until([&] { return box_shown(terminal); });
    terminal.wait_until([] { return false; }, std::chrono::seconds(seconds));
    terminal.type("k");
    terminal.reap();
  }
  return children_cpu_ms() - before;
}

// --- inside tmux -----------------------------------------------------------------

// Runs a program to its end with its output on /dev/null; its wait status.
int program_run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// A private tmux server on a pseudo-terminal whose one pane waits on a FIFO
// and then runs memoban; killed at the end.
class TmuxPane {
 public:
  TmuxPane(const std::string& binary, bool read_back) : name_("memoban-bench-" + std::to_string(getpid())) {
    char pattern[] = "/tmp/memoban-bench-XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    fifo_ = folder_ + "/go";
    mkfifo(fifo_.c_str(), 0600);
    std::ofstream(folder_ + "/tmux.conf") << "set -g status off\n";
    // Without TMUX the program does not know it is inside tmux: the baseline.
    const std::string run = std::string(read_back ? "" : "env -u TMUX ") + "'" + binary + "' away";
    PtyTerminal::Options options;
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                           std::string("PATH=") + std::getenv("PATH")};
    terminal_ = std::make_unique<PtyTerminal>(options);
    terminal_->start({program_path("tmux"), "-L", name_, "-f", folder_ + "/tmux.conf", "new-session",
                      "read go < '" + fifo_ + "'; exec " + run});
  }
  ~TmuxPane() {
    program_run({"tmux", "-L", name_, "kill-server"});
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Lets the pane start memoban; the time it was let go.
  Clock::time_point go() {
    const int fd = open(fifo_.c_str(), O_WRONLY);  // blocks until the pane's shell waits on it
    const Clock::time_point at = Clock::now();
    if (fd >= 0) {
      (void)!write(fd, "\n", 1);
      close(fd);
    }
    return at;
  }
  PtyTerminal& terminal() { return *terminal_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_, folder_, fifo_;
  std::unique_ptr<PtyTerminal> terminal_;
};

// Start to the first box on the client's terminal, memoban started in a tmux pane.
double tmux_startup_ms(const std::string& binary, bool read_back) {
  TmuxPane pane(binary, read_back);
  const Clock::time_point started = pane.go();
  pane.terminal().wait_until([&] { return box_shown(pane.terminal()); });
  return milliseconds(Clock::now() - started);
}

// The tmux run that reads a pane back, as memoban makes it, alone.
double tmux_capture_ms(const std::string& binary) {
  TmuxPane pane(binary, false);
  pane.terminal().wait_until([&] { return pane.terminal().alternate_screen(); });
  const std::string format = "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{pane_tty}";
  const Clock::time_point started = Clock::now();
  program_run({"tmux", "-L", pane.name(), "display-message", "-p", "-t", "%0", format, ";", "capture-pane", "-p",
               "-e", "-N", "-t", "%0", ";", "display-message", "-p", "-t", "%0", "#{pane_title}"});
  return milliseconds(Clock::now() - started);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// The medians of memoban and another saver run alternately, side by side;
// false when a target is missed.
struct Versus {
  const char* figure;
  double Sample::*ms;  // nullptr: the peak resident set
  double bound;        // memoban / other at most this; 0: none
};

bool versus_print(const std::string& binary, const std::string& other, int runs) {
  std::vector<Sample> mine, theirs;
  for (int i = 0; i < runs; ++i) {
    mine.push_back(run_once(binary));
    theirs.push_back(run_once(other));
  }
  std::printf("%d runs each, alternately: %s against %s\n", runs, binary.c_str(), other.c_str());
  std::printf("%-40s %10s %10s %7s  %s\n", "median", "memoban", "other", "ratio", "target");
  constexpr Versus kRows[] = {{"start-up to the complete first frame", &Sample::startup_ms, 1.10},
                              {"key press to the screen back", &Sample::screen_back_ms, 0},
                              {"key press to exit", &Sample::exit_ms, 1.15}};
  bool met = true;
  for (const Versus& row : kRows) {
    std::vector<double> a, b;
    for (const Sample& s : mine) a.push_back(s.*row.ms);
    for (const Sample& s : theirs) b.push_back(s.*row.ms);
    const double ratio = median(a) / median(b);
    const bool ok = row.bound == 0 || ratio <= row.bound;
    met = met && ok;
    std::printf("%-40s %7.2f ms %7.2f ms %7.2f  %s%s\n", row.figure, median(a), median(b), ratio, ok ? "" : "MISSED ",
                row.bound == 0 ? "" : ("<= " + std::to_string(row.bound).substr(0, 4)).c_str());
  }
  std::vector<double> a, b;
  for (const Sample& s : mine) a.push_back(static_cast<double>(s.peak_rss_kib));
  for (const Sample& s : theirs) b.push_back(static_cast<double>(s.peak_rss_kib));
  const double mb = median(a) / 1000.0;
  const bool ok = mb <= 3.0;
  met = met && ok;
  std::printf("%-40s %7.2f MB %7.2f MB %7.2f  %s<= 3.00 MB\n", "peak resident set (VmHWM)", mb, median(b) / 1000.0,
              median(a) / median(b), ok ? "" : "MISSED ");
  return met;
}

int main(int argc, char** argv) {
  int idle_seconds = 60, runs = 20;
  bool tmux = true;
  std::string binary = testing_support::memoban_binary(), versus;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--idle-seconds") && i + 1 < argc) {
      idle_seconds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--no-tmux")) {
      tmux = false;
    } else if (!std::strcmp(argv[i], "--vs")) {
      versus = i + 1 < argc && argv[i + 1][0] != '-' ? argv[++i] : MEMOBAN_CURSES_SAVER;
    } else {
      binary = argv[i];
    }
  }
  if (!versus.empty()) return versus_print(binary, versus, runs) ? 0 : 1;
  std::vector<double> startup, back, exit;
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) {
    Sample s = run_once(binary);
    samples.push_back(s);
    startup.push_back(s.startup_ms);
    back.push_back(s.screen_back_ms);
    exit.push_back(s.exit_ms);
  }
  std::printf("runs: %d\n", runs);
  std::printf("start-up to first box (median): %.2f ms\n", median(startup));
  std::printf("key press to user's screen back (median): %.2f ms, worst %.2f ms\n", median(back),
              *std::max_element(back.begin(), back.end()));
  std::printf("key press to exit (median): %.2f ms, worst %.2f ms\n", median(exit),
              *std::max_element(exit.begin(), exit.end()));
  std::vector<double> rss;
  for (const Sample& s : samples) rss.push_back(static_cast<double>(s.peak_rss_kib) / 1000.0);
  std::printf("peak resident set (median): %.2f MB\n", median(rss));
  if (tmux && !program_path("tmux").empty()) {
    std::vector<double> inside, baseline, capture;
    for (int i = 0; i < runs; ++i) {
      inside.push_back(tmux_startup_ms(binary, true));
      baseline.push_back(tmux_startup_ms(binary, false));
      capture.push_back(tmux_capture_ms(binary));
    }
    std::printf("inside tmux, start to first box (median): %.2f ms with the screen read back, %.2f ms without\n",
                median(inside), median(baseline));
    std::printf("inside tmux, the read-back's tmux run alone (median): %.2f ms\n", median(capture));
  }
  if (idle_seconds > 0) {
    std::printf("CPU time over a %d s run: %.2f ms\n", idle_seconds, idle_cpu_ms(binary, idle_seconds));
  }
  return 0;
}
