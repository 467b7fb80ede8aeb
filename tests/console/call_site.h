// Checks that a run-time error names the line of the call that met it, not a
// line inside the console layer.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "console/errors.h"

namespace call_site {

// A call that must raise a run-time error, written on line `line`.
struct CallOnLine {
  unsigned line;
  void (*call)();
};

// Expects every call to raise an error whose location is its own file and line.
inline void expect_errors_name_their_lines(std::initializer_list<CallOnLine> calls, std::string_view file) {
  for (const CallOnLine& c : calls) {
    try {
      c.call();
      ADD_FAILURE() << "no error for the call on line " << c.line;
    } catch (const console::RunTimeError& error) {
      EXPECT_EQ(error.where.line(), c.line);
      EXPECT_EQ(std::string_view(error.where.file_name()), file);
    }
  }
}

}  // namespace call_site
