/*
 * Gathers settings from the environment into a platform object the caller owns, and forwards
 * locale questions, keeping no state here between calls.
 */
#include "platform/terminal/terminal_factory.h"

#include "platform/terminal/input/command_line.h"
#include "platform/terminal/readback/screen_source.h"
#include "platform/terminal/session/tty_io.h"
#include "platform/terminal/terminal_config.h"
#include "platform/terminal/terminal_platform.h"

namespace platform {

std::unique_ptr<Platform> MakeTerminalPlatform(std::unique_ptr<Authenticator> lock) {
  // Must come first: a descriptor opened later takes the lowest free number, so with 0 closed it
  // would become standard input.
  std_streams_open_missing();
  TerminalConfig config;
  config.screen_sources = screen_sources_from_environment();
  return std::make_unique<TerminalPlatform>(config, std::move(lock));
}

std::vector<std::string> ArgumentsFromLocale(std::vector<std::string> arguments) {
  return arguments_to_cp437(std::move(arguments), locale_is_utf8());
}

bool LocaleIsUtf8() { return locale_is_utf8(); }

}  // namespace platform
