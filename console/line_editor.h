// The line editor behind InputText: one line of up to 255 characters typed
// and edited on the screen, from the keyboard or from redirected standard
// input. InputText drives it with editor_read_line; tests drive it a key at a
// time with editor_step.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

#include "console/state.h"

namespace console {

inline constexpr size_t kLineLimit = 255;  // characters a line can hold
inline constexpr size_t kRunLimit = 16;    // typed-ahead characters placed as one run

// Where the editor's keys come from and where its echo goes.
enum class EditorRoad : uint8_t {
  Keyboard,        // keys from the keyboard buffer, echo on the screen
  RedirectedInput, // bytes of redirected standard input as character keys, echo on the screen
  NoEcho,          // both standard streams redirected: bytes in, nothing on the screen
};

// One line being edited; a fresh one for every line InputText reads.
struct LineEditor {
  std::string line;           // the characters typed so far, at most kLineLimit
  size_t cursor_index = 0;    // 0 .. line.size(); 0 is before the first character
  bool insert_mode = false;   // false: typing overwrites
  std::string pending_run;    // typed characters not yet placed, at most kRunLimit
  CursorPosition field_start; // the cell of character 0; moves up a row with each scroll
  EditorRoad road = EditorRoad::Keyboard;
  int redraws = 0;            // changes drawn on the screen (typed-ahead runs draw once)
};

// A fresh editor at the cursor, for the road the standard streams give. A
// cursor in the pending wrap (a prompt that ended in column 80) wraps at once.
LineEditor editor_start();

// One turn of the editor: places a pending run when no key is waiting, shows
// the cursor and takes one key, then acts on it. Returns true once Enter has
// finished the line. Raises error 62 at the end of redirected input and ends
// the program through ReportBreak at Ctrl+C or the break key.
bool editor_step(LineEditor& editor, std::source_location where = std::source_location::current());

// Places the pending run into the line under the typing rules.
void editor_place_run(LineEditor& editor);

// Edits one line from a fresh editor until Enter and returns it.
std::string editor_read_line(std::source_location where = std::source_location::current());

}  // namespace console
