// memoban: an away-message screen saver for the terminal.
#include <string>
#include <vector>

#include "app/saver.h"
#include "console/run_frame.h"
#include "platform/terminal/terminal_factory.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto platform = platform::MakeTerminalPlatform();
  return console::RunProgram(*platform, std::move(arguments), app::MainRoutine);
}
