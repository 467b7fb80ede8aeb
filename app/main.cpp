// memoban: an away-message screen saver for the terminal.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/conventions.h"
#include "app/saver.h"
#include "console/run_program.h"
#include "platform/terminal/terminal_factory.h"

namespace {

// Writes the answer to --help or --version; a failed write fails the run.
int reply_write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fputs("memoban: cannot write to standard output\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Answered before anything else, so the terminal is never touched.
  if (auto reply = app::ConventionalReply(arguments)) return reply_write(*reply);
  arguments = platform::ArgumentsFromLocale(std::move(arguments));
  auto platform = platform::MakeTerminalPlatform();
  return console::RunProgram(*platform, std::move(arguments), app::MainRoutine);
}
