/*
 * Splits the command line and settles, before the terminal is touched, which runs end early. main
 * calls ReadCommandLine first, prints whatever CommandLineReply returns, and asks
 * CommandLineShowsHelp only for a locked run. That last test has to agree with MainRoutine's own
 * switch decision, because a help verdict skips the authenticator.
 */
#include "app/conventions.h"

#include <algorithm>
#include <iterator>

#include "app/saver.h"
#include "console/keyboard.h"

namespace app {
namespace {

constexpr std::string_view kUsage =
    "Usage: memoban [--lock] [--] [message_text]\n"
    "       memoban [--lock] /m\n"
    "       memoban ? | /? | /h\n"
    "       memoban --help | --version\n"
    "\n"
    "An away-message screen saver for the terminal.\n"
    "\n"
    "  message_text  show it, cut to 72 characters and in upper case, in a box\n"
    "                that moves about every 4 seconds; any key ends it\n"
    "  (nothing)     paint a title panel and ask for the message\n"
    "  /m            monochrome: white boxes on black; ask for the message\n"
    "  ? /? /h       write a help screen and leave it on the terminal\n"
    "  --lock        lock the terminal: a key opens a panel that asks for your\n"
    "                password, and only your password (checked through PAM,\n"
    "                service memoban) ends the saver\n"
    "  --            end the options: what follows is the message\n"
    "\n"
    "At the message prompt Enter takes the line (an empty one gives the default\n"
    "message), Esc erases it, Ins switches insert mode and Ctrl+C stops the\n"
    "program (not with --lock). A comma outside double quotes is refused.\n"
    "\n"
    "See memoban(1).\n";

constexpr std::string_view kVersion = "memoban " MEMOBAN_VERSION "\n";

}  // namespace

CommandLine ReadCommandLine(std::vector<std::string> arguments) {
  CommandLine line;
  size_t first = 0;
  if (first < arguments.size() && arguments[first] == "--lock") {
    line.lock = true;
    ++first;
  }
  // For `--lock -- --help`, first goes 0, 1, 2, so only "--help" is left and options_ended makes
  // it message text.
  if (first < arguments.size() && arguments[first] == "--") {
    line.options_ended = true;
    ++first;
  }
  line.message_arguments.assign(std::make_move_iterator(arguments.begin() + static_cast<ptrdiff_t>(first)),
                                std::make_move_iterator(arguments.end()));
  return line;
}

// The lock flag is not consulted, so `--lock --help` still gets the usage text.
std::optional<std::string_view> CommandLineReply(const CommandLine& line) {
  if (line.options_ended) return std::nullopt;
  return ConventionalReply(line.message_arguments);
}

// The main routine's road test on the command-line text: cut to
// kMessageLimit characters, trailing blanks cut, then its switches.
bool CommandLineShowsHelp(const std::vector<std::string>& arguments) {
  std::string text = console::CommandLineTextOf(arguments);
  // The min keeps resize from padding a shorter text with null characters.
  text.resize(std::min<size_t>(text.size(), kMessageLimit));
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the text
  // becomes empty.
  text.resize(std::min(text.find_last_not_of(' ') + 1, text.size()));
  if (text.empty()) return false;
  // Tested before the help switches because a slash starts both kinds: "/M" stops here, while "/?"
  // is not found and goes on to the help test. A lone "/" is found too, so it counts as
  // monochrome.
  if (std::string_view(kMonochromeSwitches).find(std::string_view(text).substr(0, 2)) != std::string_view::npos) {
    return false;
  }
  return std::string_view(kHelpSwitches).find(text[0]) != std::string_view::npos;
}

std::optional<std::string_view> ConventionalReply(const std::vector<std::string>& arguments) {
  // `--help me` is two arguments and stays a message.
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return kUsage;
  if (arguments[0] == "--version") return kVersion;
  return std::nullopt;
}

}  // namespace app
