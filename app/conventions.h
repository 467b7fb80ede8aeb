// What the command line asks before anything starts: the options in front
// of the message (`--lock`, `--`), and the two command lines every Unix
// program is expected to answer without starting: --help and --version,
// each alone as the whole of the message's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The command line split into its options and the message's arguments.
// `--lock`, only as the very first argument, locks the saver; a `--` first
// or right after it ends the options and is dropped, so `-- --lock` shows
// the text --LOCK. Everything else is the message's, handled as ever.
struct CommandLine {
  bool lock = false;            // --lock: only the user's password ends the saver
  bool options_ended = false;   // a -- ended the options: what follows is text, --help too
  std::vector<std::string> message_arguments;
};
CommandLine ReadCommandLine(std::vector<std::string> arguments);

// The plain text that answers the message's arguments, or nullopt when they
// are not exactly "--help" or "--version".
std::optional<std::string_view> ConventionalReply(const std::vector<std::string>& arguments);
// The same for a whole command line: nothing after a `--` is answered.
std::optional<std::string_view> CommandLineReply(const CommandLine& line);

// True when the message's arguments (code page 437) take the main
// routine's help road: their first character after the leading blanks is
// \, / or ?, and they are not the monochrome switch. That road ends with
// the help screen and no saver, so it needs no lock.
bool CommandLineShowsHelp(const std::vector<std::string>& arguments);

}  // namespace app
