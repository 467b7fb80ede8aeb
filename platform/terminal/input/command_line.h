// The command line as the program's text: argv in the locale's character
// set, turned into code page 437 before the console layer normalises it, so
// that the 72-character cut, upper-casing and the switches see characters.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments as code page 437 text: UTF-8 decoded through the same table
// as typed input when `utf8` (a character it lacks becomes '¿', a byte that
// is not valid UTF-8 the code it is); in any other character set the bytes
// as they are. In either, a line feed becomes a blank.
std::vector<std::string> arguments_to_cp437(std::vector<std::string> arguments, bool utf8);

}  // namespace platform
