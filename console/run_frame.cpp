#include "console/run_frame.h"

#include <algorithm>
#include <cfenv>
#include <exception>
#include <string_view>
#include <utility>

#include "console/errors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/state.h"
#include "console/text.h"

namespace console {
namespace {

// The module name as reports write it: exactly 8 characters, blank-padded.
constexpr std::string_view kModuleName = "MEMOBAN ";

// How long the end sequence lets the user see its prompt before it takes a key.
constexpr int64_t kPromptDelayNs = 200'000'000;

// A line feed of plain console text: on the last row the whole screen
// scrolls, row 25 included.
void frame_console_line_feed(ScreenState& s) {
  Page& page = s.pages[s.active_page];
  if (s.cursor_row < kRows) {
    ++s.cursor_row;
    return;
  }
  std::move(page.begin() + kColumns, page.end(), page.begin());
  std::fill(page.end() - kColumns, page.end(), Cell{32, s.attribute});
}

// Text that the frame writes to standard output. When standard output is the
// console it appears on the screen at the cursor as plain console text.
void frame_write(std::string_view text) {
  ConsoleState& st = state();
  if (!st.frame.stdout_is_console) {
    auto status = Host().stdout_write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Nowhere left to report a failed report but standard error, and not
    // before the hand-back, which would paint over it.
    if (status != platform::IoStatus::Ok) st.frame.after_hand_back += text;
    return;
  }
  screen_first_use();
  ScreenState& s = st.screen;
  for (char byte : text) {
    if (byte == '\r') {
      s.cursor_column = 1;
    } else if (byte == '\n') {
      frame_console_line_feed(s);
    } else {
      if (s.cursor_column > kColumns) {
        s.cursor_column = 1;
        frame_console_line_feed(s);
      }
      s.pages[s.active_page][(s.cursor_row - 1) * kColumns + (s.cursor_column - 1)] =
          Cell{static_cast<uint8_t>(byte), s.attribute};
      ++s.cursor_column;
    }
  }
}

// The report line of a run-time error.
std::string frame_report(const RunTimeError& error) {
  std::string line = "\r\n";
  line += ErrorMessage(error.number);
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += ErrorLocation(error.where);
  line += "\r\n";
  return line;
}

// "Hit any key to return to system" and its key wait, after an error or a
// break when both standard streams are the console.
void frame_prompt_for_key() {
  frame_write("\r\nHit any key to return to system");
  screen_flush();
  int64_t until = Host().clock_monotonic_ns() + kPromptDelayNs;
  while (Host().clock_monotonic_ns() < until && !Host().keyboard_gone()) Host().keyboard_wait(until);
  keyboard_discard();
  keyboard_take(true);
  keyboard_discard();
  frame_write("\r\n");
}

// Hands the terminal back, then writes what waited for that: on the user's
// own screen it stays visible after the program ends.
void frame_hand_back() {
  Host().stop();
  std::string& reports = state().frame.after_hand_back;
  if (!reports.empty()) Host().stderr_write(reports);
  reports.clear();
}

// The one end sequence of every run; returns the exit status.
int frame_end(const std::fenv_t& saved_environment) {
  ConsoleState& st = state();
  if (st.frame.error_number != 0 && st.frame.stdin_is_console && st.frame.stdout_is_console) {
    frame_prompt_for_key();
  }
  RestoreConsole();
  frame_hand_back();
  std::fesetenv(&saved_environment);
  return st.frame.exit_status;
}

// The stops the main routine can end with, turned into what the frame owes.
void frame_run_main(void (*main_routine)()) {
  ConsoleState& st = state();
  try {
    main_routine();
  } catch (const ProgramEnd&) {
    st.frame.error_number = 0;
  } catch (const RunTimeError& error) {
    st.frame.error_number = error.number;
    st.frame.exit_status = 255;
    frame_write(frame_report(error));
  } catch (const BreakRequest&) {
    keyboard_discard();
    st.frame.error_number = kBreakMarker;
    frame_write("*Break*");
  } catch (const std::exception& fault) {
    // Not a stop of the program's own: say what it was and fail the run.
    st.frame.after_hand_back += std::string("memoban: internal error: ") + fault.what() + "\n";
    st.frame.exit_status = 255;
  }
}

// Start-up in its order: the number rules, the console, the console facts,
// the keyboard watcher. False when the platform could not start.
bool frame_start(platform::Platform& platform, std::vector<std::string> arguments) {
  ConsoleState& st = state();
  st.frame.arguments = std::move(arguments);
  std::fesetround(FE_TONEAREST);
  InitConsole();
  st.frame.stdin_is_console = platform.stdin_is_console();
  st.frame.stdout_is_console = platform.stdout_is_console();
  return platform.start();
}

}  // namespace

void ResetConsole(platform::Platform& platform) {
  ConsoleState& s = state();
  s = ConsoleState{};
  s.platform = &platform;
  ResetTextStore();
}

int RunProgram(platform::Platform& platform, std::vector<std::string> arguments, void (*main_routine)()) {
  ResetConsole(platform);
  std::fenv_t saved_environment;
  std::fegetenv(&saved_environment);
  if (!frame_start(platform, std::move(arguments))) {
    // Reported alone, and unlike a silent success, with a failing status. A
    // platform that refused has given its own reason instead.
    constexpr std::string_view kStartFailure = "Error during run-time initialization";
    if (!platform.start_refused()) {
      platform.stdout_write({reinterpret_cast<const uint8_t*>(kStartFailure.data()), kStartFailure.size()});
    }
    std::fesetenv(&saved_environment);
    return 255;
  }
  state().frame.running = true;
  try {
    frame_run_main(main_routine);
  } catch (...) {
    // A fault while the frame itself wrote what it owed: the terminal still
    // goes back, and the run counts as failed.
    state().frame.exit_status = 255;
  }
  try {
    return frame_end(saved_environment);
  } catch (...) {
    frame_hand_back();
    std::fesetenv(&saved_environment);
    return 255;
  }
}

}  // namespace console
