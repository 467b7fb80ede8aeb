#include "platform/terminal/input/command_line.h"

#include "platform/cp437.h"

namespace platform {
namespace {

// What a character code page 437 lacks becomes: the inverted question mark,
// not '?', which first on the command line asks for help (a message in
// Cyrillic or Japanese would open the help screen).
constexpr char kMissingCharacter = static_cast<char>(0xA8);

// A command line is one line, but an argument may hold line feeds
// (`memoban "$(cat note)"`); the text output would take each as a line end,
// breaking the box and leaving the rest of the line behind on the page.
// Each is one blank, as in a paste. A carriage return still ends the text.
void argument_line_feeds_to_blanks(std::string& argument) {
  for (char& byte : argument) {
    if (byte == '\n') byte = ' ';
  }
}

}  // namespace

std::vector<std::string> arguments_to_cp437(std::vector<std::string> arguments, bool utf8) {
  for (std::string& argument : arguments) {
    argument_line_feeds_to_blanks(argument);
    if (utf8) argument = cp437_from_utf8_text(argument, kMissingCharacter);
  }
  return arguments;
}

}  // namespace platform
