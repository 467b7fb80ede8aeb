// Whole-program figures on a pseudo-terminal: the real memoban binary, its
// screen read back through libvterm.
//   start-up: from fork to the first box on the terminal
//   key latency: from a key press to the user's screen back, and to the exit
//   idle CPU: CPU time the saver uses over a long run (it should sleep)
// Usage: memoban_pty_bench [--idle-seconds N] [--runs N] [path-to-memoban]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing_support::PtyTerminal;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool box_shown(const PtyTerminal& terminal) { return testing_support::framed_row(terminal, "AWAY") >= 0; }

struct Sample {
  double startup_ms, screen_back_ms, exit_ms;
};

// One run: start, wait for the box, press a key.
Sample run_once(const std::string& binary) {
  PtyTerminal terminal;
  terminal.prefill("user screen\r\n");
  Clock::time_point started = Clock::now();
  terminal.start({binary, "away"});
  terminal.wait_until([&] { return box_shown(terminal); });
  Sample s{};
  s.startup_ms = milliseconds(Clock::now() - started);
  // Let the saver settle into its pause before the key.
  terminal.wait_until([] { return false; }, 300ms);
  size_t before = terminal.output().size();
  Clock::time_point pressed = Clock::now();
  terminal.type("k");
  terminal.wait_until([&] { return terminal.output().find("\x1b[?1049l", before) != std::string::npos; });
  s.screen_back_ms = milliseconds(Clock::now() - pressed);
  terminal.reap();
  s.exit_ms = milliseconds(Clock::now() - pressed);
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int idle_seconds = 60, runs = 20;
  std::string binary = testing_support::memoban_binary();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--idle-seconds") && i + 1 < argc) {
      idle_seconds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      binary = argv[i];
    }
  }
  std::vector<double> startup, back, exit;
  for (int i = 0; i < runs; ++i) {
    Sample s = run_once(binary);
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
  if (idle_seconds > 0) {
    std::printf("CPU time over a %d s run: %.2f ms\n", idle_seconds, idle_cpu_ms(binary, idle_seconds));
  }
  return 0;
}
