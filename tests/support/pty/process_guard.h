// Nothing a test starts outlives it. A test process that ends on any road (a
// failed assertion, an exception, ctest's SIGKILL at the time-out) takes with
// it every program it started, servers that left its process tree (a tmux
// server, a GNU screen session) and the programs inside them included, and
// the folders it made for them.
//
// The first use starts a watchdog: a process outside the test's process tree
// and session (so a kill of either spares it) that waits for the test process
// to end. Then it kills every process of the sessions registered with it and
// every process whose environment holds the test's guard entry, which each
// program the test starts inherits (it is set in the test's own environment
// and added to the environments PtyTerminal passes), and removes the folders
// registered. A clean-up that the test makes itself is dropped from its list.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// "MEMOBAN_TEST_GUARD=<token>": the entry of this test process, unique to it.
const std::string& guard_environment_entry();

// One clean-up the watchdog makes if the test process ends before it is
// dropped (by destruction or reset, once the holder has done it itself).
class GuardedCleanup {
 public:
  GuardedCleanup() = default;
  // Every process of session `sid`, killed.
  static GuardedCleanup session(pid_t sid);
  // The folder at `path` and everything in it, removed.
  static GuardedCleanup folder(const std::string& path);
  GuardedCleanup(GuardedCleanup&& other) noexcept;
  GuardedCleanup& operator=(GuardedCleanup&& other) noexcept;
  ~GuardedCleanup() { reset(); }
  void reset();

 private:
  explicit GuardedCleanup(uint32_t id) : id_(id) {}
  uint32_t id_ = 0;  // 0: none
};

// A private folder, removed with everything in it at the end of the scope
// or by the watchdog.
class GuardedFolder {
 public:
  // Made under GoogleTest's temporary folder (or /tmp) from `prefix`.
  explicit GuardedFolder(const std::string& prefix);
  ~GuardedFolder();
  GuardedFolder(const GuardedFolder&) = delete;
  GuardedFolder& operator=(const GuardedFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  GuardedCleanup cleanup_;
};

// Kills every process of session `sid` and waits (up to 5 s) until none is
// left that has not ended.
void session_kill(pid_t sid);

// The processes (but this one) whose environment at start holds `entry`.
std::vector<pid_t> processes_with_environment(const std::string& entry);

}  // namespace testing_support
