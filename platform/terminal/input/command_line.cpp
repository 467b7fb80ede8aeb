#include "platform/terminal/input/command_line.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

#include "platform/cp437.h"
#include "platform/terminal/terminal_factory.h"

namespace platform {

bool locale_is_utf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

std::vector<std::string> arguments_to_cp437(std::vector<std::string> arguments, bool utf8) {
  if (!utf8) return arguments;
  for (std::string& argument : arguments) argument = cp437_from_utf8_text(argument);
  return arguments;
}

std::vector<std::string> ArgumentsFromLocale(std::vector<std::string> arguments) {
  return arguments_to_cp437(std::move(arguments), locale_is_utf8());
}

}  // namespace platform
