/*
 * Settles what a TerminalConfig leaves open: a value set there wins, and the environment is asked
 * only for a missing one.
 */
#include "platform/terminal/terminal_config.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>

#include "platform/terminal/output/user_colours.h"

namespace platform {

TerminalCapabilities terminal_capabilities(const TerminalConfig& config) {
  TerminalCapabilities capabilities =
      config.capabilities ? *config.capabilities : capabilities_read(std::getenv("TERM"), std::getenv("COLORTERM"));
  // Comes last so that it overrides even capabilities given in the configuration; a set false
  // turns 24-bit colour off.
  if (config.truecolor) capabilities.truecolor = *config.truecolor;
  return capabilities;
}

bool locale_is_utf8() {
  // A program starts in the "C" locale, whose character set nl_langinfo would otherwise report.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

RenderOptions terminal_render_options(const TerminalConfig& config, const TerminalCapabilities& capabilities) {
  RenderOptions options;
  // With utf8 configured, the process's locale stays untouched.
  options.utf8 = config.utf8 ? *config.utf8 : locale_is_utf8();
  options.terminal = capabilities;
  // Until the terminal answers for itself.
  options.user_background = colours_from_environment(std::getenv("COLORFGBG"), capabilities.name);
  return options;
}

}  // namespace platform
