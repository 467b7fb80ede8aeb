// Line input: a prompt, the full line editor, and one text field taken from
// the finished line ("Redo from start" when the line does not hold one).
#pragma once

#include <source_location>

#include "console/text.h"

namespace console {

Text InputText(const Text& prompt, std::source_location where = std::source_location::current());

}  // namespace console
