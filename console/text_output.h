// Text output: strings written onto the active page at the cursor in the
// current colour, through the fit rule, the character rule with its control
// codes, the line-end rule and the pending wrap. When standard output is not
// the console the text goes to standard output as bytes instead.
#pragma once

#include <cstdint>
#include <source_location>

#include "console/text.h"

namespace console {

// Writes text and leaves the cursor after it.
void PrintText(const Text& text, std::source_location where = std::source_location::current());
// Writes text and ends the line.
void PrintLine(const Text& text, std::source_location where = std::source_location::current());
// Advances over blanks without ever writing into column 80.
void PrintSpaces(int16_t count, std::source_location where = std::source_location::current());

// --- for the other console modules ------------------------------------------

// One character through the character rule, on the screen.
void output_put_character(uint8_t code);
// A run of characters through the character rule, on the screen, without the
// fit rule (line input's prompt and echo).
void output_put_run(const uint8_t* codes, size_t count);
// The line-end rule, on the screen.
void output_line_end();
// True when printed text goes to standard output instead of the screen.
bool output_redirected();
// Bytes to redirected standard output, with 10 and 13 as the pair 13 10 and
// the column counted from what was written.
void output_redirected_write(const uint8_t* codes, size_t count,
                             std::source_location where = std::source_location::current());

}  // namespace console
