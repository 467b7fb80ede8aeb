#include "console/line_field.h"

namespace console {
namespace {

// The blanks skipped around a field.
bool field_is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Index of the first character at or after `from` that is not a blank.
size_t field_skip_blanks(std::string_view line, size_t from) {
  while (from < line.size() && field_is_blank(line[from])) ++from;
  return from;
}

}  // namespace

std::optional<std::string_view> line_take_field(std::string_view line) {
  size_t start = field_skip_blanks(line, 0);
  if (start < line.size() && line[start] == '"') {
    size_t close = line.find('"', start + 1);
    if (close == std::string_view::npos) return line.substr(start + 1);
    // Only blanks may follow the closing quote.
    if (field_skip_blanks(line, close + 1) != line.size()) return std::nullopt;
    return line.substr(start + 1, close - start - 1);
  }
  // An unquoted field runs to the first comma, and a comma means a second field.
  if (line.find(',', start) != std::string_view::npos) return std::nullopt;
  std::string_view field = line.substr(start);
  size_t last = field.find_last_not_of(' ');
  return last == std::string_view::npos ? field.substr(0, 0) : field.substr(0, last + 1);
}

}  // namespace console
