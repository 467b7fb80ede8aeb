#include "console/line_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using console::line_take_field;

TEST(LineFieldTest, OneFieldOrRejected) {
  struct Case {
    std::string line;
    std::optional<std::string> field;  // nullopt: "Redo from start"
  };
  const Case cases[] = {
      {"", ""},
      {"     ", ""},
      {"Hello", "Hello"},
      {"  abc  ", "abc"},
      {"\"  abc  \"", "  abc  "},
      {"Hello, world", std::nullopt},
      {"\"Hello, world\"", "Hello, world"},
      {",", std::nullopt},
      {"abc,", std::nullopt},
      {"ab\"cd", "ab\"cd"},                // a quote inside an unquoted field is a character
      {"ab\"c,d\"", std::nullopt},         // ... and does not protect a comma
      {"\"open to the end, ", "open to the end, "},
      {"\"closed\" then more", std::nullopt},
      {"\"closed\",", std::nullopt},
      {"\"closed\"  \t ", "closed"},       // blanks after the closing quote are skipped
      {"\"\"", ""},
      {"\t\n  x y ", "x y"},               // tab and line feed are skipped at the start
      {"x\t", "x\t"},                      // ... but only spaces are cut at the end
      {" \"q\"", "q"},
      {"\x01\x7f\xe9", "\x01\x7f\xe9"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> field = line_take_field(c.line);
    if (!c.field) {
      EXPECT_FALSE(field.has_value()) << "[" << c.line << "] gave [" << *field << "]";
    } else {
      ASSERT_TRUE(field.has_value()) << "[" << c.line << "] was rejected";
      EXPECT_EQ(*field, *c.field) << "[" << c.line << "]";
    }
  }
}

}  // namespace
