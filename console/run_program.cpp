#include "console/run_program.h"

#include <algorithm>
#if defined(__x86_64__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "console/errors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/state.h"
#include "console/text.h"
#include "console/unlock.h"

namespace console {
namespace {

// The module name as reports write it: exactly 8 characters, blank-padded.
constexpr std::string_view kModuleName = "MEMOBAN ";

// How long the end sequence lets the user see its prompt before it takes a key.
constexpr int64_t kPromptDelayNs = 200'000'000;

// The host's floating-point environment (rounding, exception masks and
// flags), kept for the run and given back after it; the number rules round
// to nearest whatever the host had. On x86-64 every float and double
// operation follows SSE's control register (there is no long double here),
// read and written directly: <cfenv> would take libm in for this alone, one
// more library to load at every start.
#if defined(__x86_64__)
using FloatEnvironment = unsigned;
FloatEnvironment run_float_environment() { return _mm_getcsr(); }
void run_float_environment_set(FloatEnvironment environment) { _mm_setcsr(environment); }
void run_float_round_to_nearest() { _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST); }
#else
using FloatEnvironment = std::fenv_t;
FloatEnvironment run_float_environment() {
  std::fenv_t environment;
  std::fegetenv(&environment);
  return environment;
}
void run_float_environment_set(const FloatEnvironment& environment) { std::fesetenv(&environment); }
void run_float_round_to_nearest() { std::fesetround(FE_TONEAREST); }
#endif

// A line feed of plain console text: on the last row the whole screen
// scrolls, row 25 included.
void run_console_line_feed(ScreenState& s) {
  Page& page = s.pages[s.active_page];
  if (s.cursor_row < kRows) {
    ++s.cursor_row;
    return;
  }
  std::move(page.begin() + kColumns, page.end(), page.begin());
  std::fill(page.end() - kColumns, page.end(), Cell{32, s.attribute});
}

// Text that the run writes to standard output. When standard output is the
// console it appears on the screen at the cursor as plain console text.
void run_write(std::string_view text) {
  ConsoleState& st = state();
  if (!st.run.stdout_is_console) {
    auto status = host().stdout_write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Nowhere left to report a failed report but standard error, and not
    // before the hand-back, which would paint over it.
    if (status != platform::IoStatus::Ok) st.run.after_hand_back += text;
    return;
  }
  screen_first_use();
  ScreenState& s = st.screen;
  for (char byte : text) {
    if (byte == '\r') {
      s.cursor_column = 1;
    } else if (byte == '\n') {
      run_console_line_feed(s);
    } else {
      if (s.cursor_column > kColumns) {
        s.cursor_column = 1;
        run_console_line_feed(s);
      }
      s.pages[s.active_page][(s.cursor_row - 1) * kColumns + (s.cursor_column - 1)] =
          Cell{static_cast<uint8_t>(byte), s.attribute};
      ++s.cursor_column;
    }
  }
}

// The report line of a run-time error.
std::string run_report(const RunTimeError& error) {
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
void run_prompt_for_key() {
  run_write("\r\nHit any key to return to system");
  screen_flush();
  int64_t until = host().clock_monotonic_ns() + kPromptDelayNs;
  while (host().clock_monotonic_ns() < until && !host().keyboard_gone()) host().keyboard_wait(until);
  keyboard_discard();
  keyboard_take(true);
  keyboard_discard();
  run_write("\r\n");
}

// Hands the terminal back, then writes what waited for that: on the user's
// own screen it stays visible after the program ends.
void run_hand_back() {
  host().stop();
  std::string& reports = state().run.after_hand_back;
  if (!reports.empty()) host().stderr_write(reports);
  reports.clear();
}

// The one end sequence of every run; returns the exit status.
int run_end(const FloatEnvironment& saved_environment) {
  ConsoleState& st = state();
  unlock_wipe();
  if (st.run.error_number != 0 && st.run.stdin_is_console && st.run.stdout_is_console) {
    run_prompt_for_key();
  }
  RestoreConsole();
  run_hand_back();
  run_float_environment_set(saved_environment);
  return st.run.exit_status;
}

// The stops the main routine can end with, turned into what the run owes.
void run_main(void (*main_routine)()) {
  ConsoleState& st = state();
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    st.run.error_number = 0;
    st.run.exit_status = end.status;
  } catch (const RunTimeError& error) {
    st.run.error_number = error.number;
    st.run.exit_status = 255;
    run_write(run_report(error));
  } catch (const BreakRequest&) {
    keyboard_discard();
    st.run.error_number = kBreakMarker;
    run_write("*Break*");
  } catch (const std::exception& fault) {
    // Not a stop of the program's own: say what it was and fail the run.
    st.run.after_hand_back += std::string("memoban: internal error: ") + fault.what() + "\n";
    st.run.exit_status = 255;
  }
}

// Start-up in its order: the number rules, the console, the console facts,
// the keyboard watcher. False when the platform could not start.
bool run_start(platform::Platform& platform, std::vector<std::string> arguments) {
  ConsoleState& st = state();
  st.run.arguments = std::move(arguments);
  run_float_round_to_nearest();
  InitConsole();
  st.run.stdin_is_console = platform.stdin_is_console();
  st.run.stdout_is_console = platform.stdout_is_console();
  return platform.start();
}

}  // namespace

void ResetConsole(platform::Platform& platform) {
  unlock_wipe();
  ConsoleState& s = state();
  // Made anew where it stands: an assignment from a fresh value would first
  // build its 36 kB of pages on the stack, then copy them over.
  std::destroy_at(&s);
  std::construct_at(&s);
  s.platform = &platform;
  ResetTextStore();
}

int RunProgram(platform::Platform& platform, std::vector<std::string> arguments, void (*main_routine)()) {
  ResetConsole(platform);
  const FloatEnvironment saved_environment = run_float_environment();
  if (!run_start(platform, std::move(arguments))) {
    // Reported alone, and unlike a silent success, with a failing status. A
    // platform that refused has given its own reason instead.
    constexpr std::string_view kStartFailure = "Error during run-time initialization";
    if (!platform.start_refused()) {
      platform.stdout_write({reinterpret_cast<const uint8_t*>(kStartFailure.data()), kStartFailure.size()});
    }
    run_float_environment_set(saved_environment);
    return 255;
  }
  state().run.running = true;
  try {
    run_main(main_routine);
  } catch (...) {
    // A fault while the run itself wrote what it owed: the terminal still
    // goes back, and the run counts as failed.
    state().run.exit_status = 255;
  }
  try {
    return run_end(saved_environment);
  } catch (...) {
    run_hand_back();
    run_float_environment_set(saved_environment);
    return 255;
  }
}

}  // namespace console
