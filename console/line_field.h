// The one-field rule: the text field that a finished input line holds, or
// none when the line holds more than one ("Redo from start").
#pragma once

#include <optional>
#include <string_view>

namespace console {

// The single text field of `line`, as a view into it; nullopt when the line
// holds a comma outside quotes or text after a closing quote. Leading blanks
// (space, tab, line feed) are skipped; an unquoted field loses its trailing
// spaces; a quoted one keeps everything up to the closing quote or the end.
std::optional<std::string_view> line_take_field(std::string_view line);

}  // namespace console
