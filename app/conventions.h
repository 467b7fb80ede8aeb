// The two command lines every Unix program is expected to answer without
// starting: --help and --version, each alone as the whole command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The plain text that answers the command line (the arguments after the
// program name), or nullopt when it is not exactly "--help" or "--version".
std::optional<std::string_view> ConventionalReply(const std::vector<std::string>& arguments);

}  // namespace app
