// memoban: an away-message screen saver for the terminal.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/conventions.h"
#include "app/saver.h"
#include "console/runtime.h"
#include "platform/terminal/command_line.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/terminal/tty_io.h"

namespace {

// Writes the answer to --help or --version; a failed write fails the run.
int reply_write(std::string_view text) {
  if (platform::fd_write_all(STDOUT_FILENO, text.data(), text.size()) == 0) return 0;
  constexpr std::string_view kFailure = "memoban: cannot write to standard output\n";
  platform::fd_write_all(STDERR_FILENO, kFailure.data(), kFailure.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Answered before anything else, so the terminal is never touched.
  if (auto reply = app::ConventionalReply(arguments)) return reply_write(*reply);
  arguments = platform::arguments_to_cp437(std::move(arguments), platform::locale_is_utf8());
  auto platform = platform::MakeTerminalPlatform();
  return console::RunProgram(*platform, std::move(arguments), app::MainRoutine);
}
