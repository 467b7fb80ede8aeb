// Feeds the line editor scripted sessions through the fake platform: key
// entries of every kind (characters, extended keys, breaks, presses that add
// nothing) with gaps between them, or redirected standard input, from any
// place on the screen, with output to the screen, redirected or failing.
// After every key: the cursor index stays within the line, the line within
// 255 characters and the pending run within 16, and the screen cursor on the
// screen. A session ends only by a break or a documented error: the end of
// the input (the terminal hangs up when the script runs out) or a failing
// stream.
#include <cstddef>
#include <cstdint>

#include "console/line_editor.h"
#include "console/line_input.h"
#include "fuzz/console_fuzz.h"

namespace {

using fuzzing::fuzz_check;
using fuzzing::FuzzInput;
using platform::FakePlatform;
using platform::KeyEntry;
using platform::KeyKind;

constexpr int64_t kMs = 1'000'000;

// Scripts the keys the rest of the input stands for, three bytes a key: its
// kind, its code and the gap before it. Returns the time of the last one.
int64_t script_keys(FakePlatform& fake, FuzzInput& in) {
  int64_t at = 0;
  while (!in.empty()) {
    const uint8_t kind = in.take_byte();
    const uint8_t code = in.take_byte();
    const uint8_t gap = in.take_byte();
    // Mostly typed ahead or a moment apart; now and then seconds apart.
    at += gap < 128 ? 0 : gap < 250 ? (gap - 127) * kMs : (gap - 249) * 1'000 * kMs;
    switch (kind % 8) {
      case 0: fake.add_key(KeyEntry{KeyKind::Extended, code == 0 ? uint8_t{1} : code}, at); break;
      case 1: fake.add_key(KeyEntry{KeyKind::Break, 0}, at); break;
      case 2: fake.add_key(KeyEntry{KeyKind::NoCharacter, 0}, at); break;
      default: fake.add_key(KeyEntry{KeyKind::Character, code == 0 ? uint8_t{13} : code}, at); break;
    }
  }
  return at;
}

// What the editor keeps is always within its limits, and so is the cursor.
void check_editor(const console::LineEditor& editor) {
  fuzz_check(editor.line.size() <= console::kLineLimit);
  fuzz_check(editor.cursor_index <= editor.line.size());
  fuzz_check(editor.pending_run.size() <= console::kRunLimit);
  fuzz_check(editor.field_start.row >= 1 && editor.field_start.row <= console::kRows);
  fuzz_check(editor.field_start.column >= 1 && editor.field_start.column <= console::kColumns);
  fuzzing::console_check_cursor();
}

// Lines edited a key at a time, checked after every key, until the input ends.
[[noreturn]] void edit_lines() {
  for (;;) {
    console::LineEditor editor = console::editor_start();
    check_editor(editor);
    while (!console::editor_step(editor)) check_editor(editor);
    check_editor(editor);
  }
}

// Whole prompts with their field rule, until the input ends.
[[noreturn]] void read_fields() {
  for (;;) {
    const console::Text field = console::InputText(": ");
    fuzz_check(field.size() <= console::kLineLimit);
    fuzzing::console_check_cursor();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size};
  FakePlatform fake;
  fuzzing::console_start(fake, in);
  const bool whole_prompts = in.take_byte() & 1;
  try {
    fuzzing::console_move_anywhere(in);
    if (fake.stdin_console) {
      fake.hang_up_at = script_keys(fake, in) + 1;
    } else {
      fake.set_stdin(in.take_rest());
    }
    whole_prompts ? read_fields() : edit_lines();
  } catch (const console::RunTimeError& error) {
    fuzz_check(fuzzing::console_stream_error(error.number));
  } catch (const console::BreakRequest&) {
  }
  fuzzing::console_check_cursor();
  return 0;
}
