#include "app/conventions.h"

namespace app {
namespace {

constexpr std::string_view kUsage =
    "Usage: memoban [message_text]\n"
    "       memoban /m\n"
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
    "\n"
    "At the message prompt Enter takes the line (an empty one gives the default\n"
    "message), Esc erases it, Ins switches insert mode and Ctrl+C stops the\n"
    "program. A comma outside double quotes is refused.\n"
    "\n"
    "See memoban(1).\n";

constexpr std::string_view kVersion = "memoban " MEMOBAN_VERSION "\n";

}  // namespace

std::optional<std::string_view> ConventionalReply(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") return kUsage;
  if (arguments[0] == "--version") return kVersion;
  return std::nullopt;
}

}  // namespace app
