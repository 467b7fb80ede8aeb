// memoban: an away-message screen saver for the terminal.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/conventions.h"
#include "app/saver.h"
#include "console/run_program.h"
#include "platform/pam/lock_factory.h"
#include "platform/terminal/terminal_factory.h"

namespace {

// Writes the answer to --help or --version; a failed write fails the run.
int reply_write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fputs("memoban: cannot write to standard output\n", stderr);
  return 1;
}

// The exit status of a lock that cannot be had: refused before the terminal
// is touched, like a terminal the program cannot draw on.
constexpr int kLockRefusedStatus = 255;

}  // namespace

int main(int argc, char** argv) {
  app::CommandLine line = app::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // Answered before anything else, so the terminal is never touched.
  if (auto reply = app::CommandLineReply(line)) return reply_write(*reply);
  std::vector<std::string> arguments = platform::ArgumentsFromLocale(std::move(line.message_arguments));
  // Fail closed: a lock that cannot check a password is never shown. The
  // help road ends without a saver, so it needs no lock.
  std::unique_ptr<platform::Authenticator> lock;
  if (line.lock && !app::CommandLineShowsHelp(arguments)) {
    std::string refusal;
    lock = platform::MakeLockAuthenticator(platform::LocaleIsUtf8(), refusal);
    if (!lock) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return kLockRefusedStatus;
    }
  }
  auto platform = platform::MakeTerminalPlatform(std::move(lock));
  return console::RunProgram(*platform, std::move(arguments), app::MainRoutine);
}
