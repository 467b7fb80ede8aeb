#include "platform/terminal/input/command_line.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// What a character code page 437 lacks becomes: the inverted question mark,
// not '?', which first on the command line asks for help (a message in
// Cyrillic or Japanese would open the help screen).
constexpr char kMissingCharacter = static_cast<char>(0xA8);

}  // namespace

std::vector<std::string> arguments_to_cp437(std::vector<std::string> arguments, bool utf8) {
  if (!utf8) return arguments;
  for (std::string& argument : arguments) argument = cp437_from_utf8_text(argument, kMissingCharacter);
  return arguments;
}

}  // namespace platform
