// The platform's side of the lock: the buffer a password lives in, the
// process made fit to hold one, and the terminal binding of a locked run.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/authenticator.h"
#include "platform/fake/fake_authenticator.h"
#include "platform/pam/lock_factory.h"
#include "platform/terminal/terminal_platform.h"
#include "tests/support/unique_fd.h"

namespace {

using platform::kSecretCapacity;
using platform::SecretBuffer;
using testing_support::Pipe;
using testing_support::UniqueFd;

// Every byte of the buffer's storage, used or not.
std::string_view storage(const SecretBuffer& secret) { return {secret.c_str(), kSecretCapacity + 1}; }

bool all_zero(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; }

TEST(SecretBuffer, HoldsCharactersOfAnyWidthAndBackspaceTakesAWholeOne) {
  SecretBuffer secret;
  EXPECT_TRUE(secret.append_character("a"));
  EXPECT_TRUE(secret.append_character("\xC3\xA9"));      // é
  EXPECT_TRUE(secret.append_character("\xE2\x96\x88"));  // █
  EXPECT_EQ(std::string_view(secret.c_str()), "a\xC3\xA9\xE2\x96\x88");
  EXPECT_EQ(secret.size(), 6u);
  secret.remove_character();
  EXPECT_EQ(std::string_view(secret.c_str()), "a\xC3\xA9");
  EXPECT_TRUE(all_zero(storage(secret).substr(3))) << "the dropped character's bytes are wiped";
  secret.remove_character();
  secret.remove_character();
  secret.remove_character();  // nothing left: nothing happens
  EXPECT_TRUE(secret.empty());
  EXPECT_FALSE(secret.append_character(""));
}

TEST(SecretBuffer, RefusesWhatDoesNotFitWholeAndWipesEverything) {
  SecretBuffer secret;
  for (size_t i = 0; i + 1 < kSecretCapacity; ++i) ASSERT_TRUE(secret.append_character("x"));
  EXPECT_FALSE(secret.append_character("\xC3\xA9")) << "one byte left: a two-byte character does not fit";
  EXPECT_EQ(secret.size(), kSecretCapacity - 1);
  EXPECT_TRUE(secret.append_character("y"));
  EXPECT_FALSE(secret.append_character("z"));
  EXPECT_EQ(secret.size(), kSecretCapacity);
  EXPECT_EQ(secret.c_str()[kSecretCapacity], '\0');
  secret.wipe();
  EXPECT_TRUE(secret.empty());
  EXPECT_TRUE(all_zero(storage(secret)));
}

// The protection holds for the rest of the process, so it is tried in a
// child: no dumps (not dumpable, so no same-user tracer either) and a core
// limit of 0 that cannot be raised again.
TEST(LockProtection, TurnsCoreDumpsOffForGood) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &any);
    std::string refusal;
    if (!platform::LockProtectProcess(refusal)) _exit(10);
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(11);
    rlimit now{};
    if (getrlimit(RLIMIT_CORE, &now) != 0 || now.rlim_cur != 0 || now.rlim_max != 0) _exit(12);
    const rlimit again{RLIM_INFINITY, RLIM_INFINITY};
    if (getuid() != 0 && setrlimit(RLIMIT_CORE, &again) == 0) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A lock nobody sees or answers holds nothing: without a terminal the
// locked run refuses to start, with one line on standard error.
TEST(LockProtection, ALockedRunWithoutATerminalRefusesToStart) {
  UniqueFd not_a_terminal(open("/dev/null", O_RDWR | O_CLOEXEC));
  platform::TerminalConfig config;
  config.tty_fd = not_a_terminal.get();
  Pipe error;
  ASSERT_TRUE(error.valid());
  UniqueFd saved_stderr(dup(STDERR_FILENO));
  dup2(error.write_end.get(), STDERR_FILENO);
  bool started;
  bool refused;
  {
    platform::TerminalPlatform locked(config, std::make_unique<platform::FakeAuthenticator>());
    started = locked.start();
    refused = locked.start_refused();
    locked.stop();
  }
  dup2(saved_stderr.get(), STDERR_FILENO);
  error.write_end.reset();
  char said[256] = {};
  const ssize_t size = read(error.read_end.get(), said, sizeof said - 1);
  EXPECT_FALSE(started);
  EXPECT_TRUE(refused);
  EXPECT_EQ(std::string(said, size > 0 ? size : 0), "memoban: --lock: there is no terminal to lock\n");

  platform::TerminalPlatform unlocked(config);
  EXPECT_TRUE(unlocked.start()) << "the same without a lock runs headless";
  unlocked.stop();
}

}  // namespace
