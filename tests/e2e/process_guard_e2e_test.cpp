// A test killed as ctest kills one at its time-out (SIGKILL) leaves nothing
// behind: not the programs it started on pseudo-terminals, not the tmux
// server and GNU screen session that left its process tree, not what runs
// inside them, not its folders.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty/process_guard.h"
#include "tests/support/pty/pty_terminal.h"

namespace {

using namespace std::chrono_literals;
using testing_support::framed_row;
using testing_support::GuardedFolder;
using testing_support::memoban_binary;
using testing_support::processes_with_environment;
using testing_support::program_path;
using testing_support::PtyTerminal;

constexpr char kReportVariable[] = "MEMOBAN_GUARD_REPORT";

bool shows(const PtyTerminal& t, const std::string& text) { return t.screen_text().find(text) != std::string::npos; }

// A client terminal with a private place for the servers' sockets.
std::unique_ptr<PtyTerminal> client_start(const std::string& folder, const std::vector<std::string>& argv) {
  PtyTerminal::Options options;
  options.environment.push_back("SCREENDIR=" + folder + "/screens");
  options.environment.push_back("HOME=" + folder);
  options.environment.push_back(std::string("PATH=") + std::getenv("PATH"));
  auto terminal = std::make_unique<PtyTerminal>(options);
  terminal->start(argv);
  return terminal;
}

// The killed test: run by the test below as a process of its own, never by
// ctest. It starts a GNU screen session and a tmux server, each running a
// long sleep, and memoban on a terminal of its own, reports its guard entry
// and folder, and waits to be killed.
TEST(ProcessGuardVictim, DISABLED_StartsServersAndWaitsToBeKilled) {
  const char* report = std::getenv(kReportVariable);
  if (!report) GTEST_SKIP() << "run by ProcessGuard.NothingAKilledTestStartedOutlivesIt";
  GuardedFolder folder("memoban-victim");
  mkdir((folder.path() + "/screens").c_str(), 0700);
  auto screen = client_start(folder.path(), {program_path("screen"), "-S", "victim", "-c", "/dev/null", "sh", "-c",
                                             "echo screen marker; exec sleep 600"});
  auto tmux = client_start(folder.path(), {program_path("tmux"), "-S", folder.path() + "/tmux.socket", "-f",
                                           "/dev/null", "new-session", "echo tmux marker; exec sleep 600"});
  auto memoban = client_start(folder.path(), {memoban_binary(), "away"});
  ASSERT_TRUE(screen->wait_until([&] { return shows(*screen, "screen marker"); })) << screen->screen_text();
  ASSERT_TRUE(tmux->wait_until([&] { return shows(*tmux, "tmux marker"); })) << tmux->screen_text();
  ASSERT_TRUE(memoban->wait_until([&] { return framed_row(*memoban, "AWAY") >= 0; })) << memoban->screen_text();
  std::ofstream(report) << testing_support::guard_environment_entry() << "\n" << folder.path() << "\n";
  for (;;) pause();
}

// The victim's report: its guard entry and its folder, once both are written.
std::vector<std::string> report_read(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProcessGuard, NothingAKilledTestStartedOutlivesIt) {
  for (const char* tool : {"screen", "tmux"}) {
    if (program_path(tool).empty()) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
  }
  GuardedFolder own("memoban-guard");
  const std::string report = own.path() + "/report";
  const pid_t victim = fork();
  if (victim == 0) {
    setenv(kReportVariable, report.c_str(), 1);
    execl("/proc/self/exe", "e2e_tests", "--gtest_also_run_disabled_tests",
          "--gtest_filter=ProcessGuardVictim.DISABLED_StartsServersAndWaitsToBeKilled", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(victim, 0);
  std::vector<std::string> lines;
  for (auto end = std::chrono::steady_clock::now() + 20s; lines.size() < 2 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
    lines = report_read(report);
  }
  const size_t running = lines.size() < 2 ? 0 : processes_with_environment(lines[0]).size();
  kill(victim, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(victim, &status, 0), victim);
  ASSERT_EQ(lines.size(), 2u) << "the killed test never had its servers running";
  // Two clients, two servers, two sleeps and memoban at the least.
  EXPECT_GE(running, 7u);

  std::vector<pid_t> left = processes_with_environment(lines[0]);
  bool folder_left = true;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    left = processes_with_environment(lines[0]);
    folder_left = access(lines[1].c_str(), F_OK) == 0;
    if (left.empty() && !folder_left) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the killed test still run, the first " << left[0];
  EXPECT_FALSE(folder_left) << lines[1];
}

}  // namespace
