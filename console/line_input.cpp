#include "console/line_input.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/line_field.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/state.h"
#include "console/text_output.h"

namespace console {
namespace {

// Printed text of line input (the prompt and its messages): on the screen by
// the character rule, without the fit rule, or to redirected standard output.
void input_print(std::string_view text, const std::source_location& where) {
  const auto* codes = reinterpret_cast<const uint8_t*>(text.data());
  if (output_redirected()) {
    output_redirected_write(codes, text.size(), where);
  } else {
    output_put_run(codes, text.size());
  }
}

// A line end where the printed text goes.
void input_line_end(const std::source_location& where) { input_print("\r", where); }

// Ends the finished line where it was echoed (the screen, unless both
// streams are redirected); redirected output receives the line and its line
// end as well.
void input_finish_line(const std::string& line, const std::source_location& where) {
  bool echoed = state().run.stdin_is_console || !output_redirected();
  if (echoed) output_line_end();
  if (output_redirected()) {
    std::string bytes = line + '\r';
    output_redirected_write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), where);
  }
}

// The field of an accepted line as a string value; nullopt when building it
// failed, after the error's message has been written on a line of its own.
std::optional<Text> input_build_field(std::string_view field, const std::source_location& where) {
  try {
    return Text::Result(field, where);
  } catch (const RunTimeError& error) {
    // Not fatal here: the user is asked for the line again.
    input_line_end(where);
    input_print(ErrorMessage(error.number), where);
    return std::nullopt;
  }
}

}  // namespace

Text InputText(const Text& prompt, std::source_location where) {
  screen_first_use();
  for (;;) {
    input_print(prompt.view(), where);
    std::string line = editor_read_line(where);
    input_finish_line(line, where);
    if (std::optional<std::string_view> field = line_take_field(line)) {
      if (std::optional<Text> value = input_build_field(*field, where)) return std::move(*value);
    }
    input_line_end(where);
    input_print("Redo from start", where);
    input_line_end(where);
  }
}

}  // namespace console
