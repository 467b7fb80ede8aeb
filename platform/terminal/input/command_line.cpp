#include "platform/terminal/input/command_line.h"

#include "platform/cp437.h"

namespace platform {

std::vector<std::string> arguments_to_cp437(std::vector<std::string> arguments, bool utf8) {
  if (!utf8) return arguments;
  for (std::string& argument : arguments) argument = cp437_from_utf8_text(argument);
  return arguments;
}

}  // namespace platform
