// Reading back what the terminal shows at start, from whoever can tell:
// tmux (the pane with its colours and cursor), GNU screen (a hardcopy of
// the window, characters only, taken only where screen_hardcopy is on) or
// the Linux console (/dev/vcsaN). Each is tried in that order with a short
// time limit; any failure falls silently through to the next, and in the
// end to nothing (page 0 starts blank).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/readback/screen_capture.h"

namespace platform {

// Where the start screen may be read back from.
struct ScreenSources {
  std::string tmux_pane;        // $TMUX_PANE when $TMUX is set too; empty: not inside tmux
  std::string screen_session;   // $STY; empty: not inside GNU screen
  std::string screen_window;    // $WINDOW; empty: screen's current window
  std::string tmux_program = "tmux";      // run by name from PATH
  std::string screen_program = "screen";
  std::string vcsa_path;        // the console's screen image; empty: /dev/vcsaN of a /dev/ttyN terminal
  // Where screen writes its hardcopy, into a folder of the user's own that
  // stays: $XDG_RUNTIME_DIR/memoban, or <temporary_folder>/memoban-<uid>
  // where the runtime folder is not set (empty).
  std::string runtime_folder;
  std::string temporary_folder = "/tmp";
  int64_t time_limit_ns = 250'000'000;    // for each program run
  // GNU screen's hardcopy is read. Off: a 4.09 hardcopy keeps only the low
  // byte of each character (U+0430 comes back as '0', U+276F as 'o', a
  // double box line as letters) and no colour, so no cell of it can be
  // taken for what the window shows, and a guess is never written back.
  // A screen whose copy keeps the characters may turn it on once checked.
  bool screen_hardcopy = false;
};

// The sources the environment names.
ScreenSources screen_sources_from_environment();

// What the sources gave.
struct ScreenReadBack {
  std::optional<TerminalCapture> capture;  // nullopt: nothing could be read
  // GNU screen, not a tmux inside it, shows the program: its alternate
  // screen is off unless the user's configuration turns it on. Only where
  // STY and WINDOW name the program's own window (screen_window_is_own):
  // inherited or stale ones change nothing.
  bool inside_gnu_screen = false;
  // tmux's title of the pane the capture came from, as tmux has it
  // (UTF-8, unchecked); nullopt: no tmux capture, or the title could not be read.
  std::optional<std::string> tmux_pane_title;
};

// True when the GNU screen session and window that `sources` name (STY,
// WINDOW) are the ones showing the terminal `tty_fd`: the session on that
// terminal was started by that session's server, for that window. Another
// session, another window, or anything that cannot be read: false. Without
// a terminal (`tty_fd` -1): true.
bool screen_window_is_own(int tty_fd, const ScreenSources& sources);

// Reads the screen of the terminal `tty_fd` back from the first source that answers.
ScreenReadBack screen_read_back(int tty_fd, const ScreenSources& sources);

// The screen image of the Linux console whose terminal is `tty_path`
// (/dev/ttyN: /dev/vcsaN, characters with their attributes); "" for any
// other terminal.
std::string console_image_path(std::string_view tty_path);

// Runs a program with a fixed argument vector, never through a shell, with
// standard input and standard error on /dev/null. Its standard output, or
// nullopt when it cannot be started, fails, writes more than `max_bytes`
// or outlives the time limit (it is killed then).
std::optional<std::string> tool_run(const std::vector<std::string>& argv, int64_t time_limit_ns,
                                    size_t max_bytes = size_t{8} << 20);

// The whole content of a file (at most `max_bytes`), nullopt when it cannot be read.
std::optional<std::string> file_read(const std::string& path, size_t max_bytes);

}  // namespace platform
