// A private tmux server for one test: its socket and configuration in a
// folder the test owns, quit with everything in it when this goes (and by
// the watchdog, through the guard entry every program the test starts
// inherits, when the test is killed).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TmuxServer {
 public:
  // The server's configuration, tmux commands a line, is written to
  // `folder`/tmux.conf; its socket is `folder`/tmux.socket.
  TmuxServer(const std::string& folder, const std::string& configuration);
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // The command line of a client that starts the server with one pane
  // running the shell command `command`, for PtyTerminal::start.
  std::vector<std::string> client(const std::string& command) const;
  // Runs tmux with `arguments` (shell words) against the server, its output
  // and errors on /dev/null (a detached new-session starts it); its exit status.
  int run(const std::string& arguments) const;
  // The same, tmux's standard output with its last line end cut.
  std::string output(const std::string& arguments) const;

 private:
  std::string command_prefix() const;

  std::string socket_;
  std::string config_;
};

// The standard output of the shell command `command`, its errors on /dev/null.
std::string shell_output(const std::string& command);

}  // namespace testing_support
