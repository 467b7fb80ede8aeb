/*
 * Runs tmux through the shell, tied to one socket and one configuration file. The constructor only
 * writes the configuration; a later command that creates a session starts the server, and the
 * destructor ends it.
 */
#include "tests/support/pty/tmux_server.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/pty/pty_terminal.h"

namespace testing_support {

TmuxServer::TmuxServer(const std::string& folder, const std::string& configuration)
    : socket_(folder + "/tmux.socket"), config_(folder + "/tmux.conf") {
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // tmux command reads it.
  std::ofstream(config_) << configuration;
}

TmuxServer::~TmuxServer() { run("kill-server"); }

std::vector<std::string> TmuxServer::client(const std::string& command) const {
  return {program_path("tmux"), "-S", socket_, "-f", config_, "new-session", command};
}

// The configuration goes with every command: only the one that starts the
// server reads it.
std::string TmuxServer::command_prefix() const { return "tmux -S '" + socket_ + "' -f '" + config_ + "' "; }

int TmuxServer::run(const std::string& arguments) const {
  return std::system((command_prefix() + arguments + " >/dev/null 2>&1").c_str());
}

std::string TmuxServer::output(const std::string& arguments) const {
  std::string text = shell_output(command_prefix() + arguments);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string shell_output(const std::string& command) {
  std::string text;
  // When popen fails the result is empty, just as for a command that prints nothing.
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

}  // namespace testing_support
