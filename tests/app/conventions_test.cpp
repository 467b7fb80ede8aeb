// --help and --version, each only as the whole command line.
#include "app/conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Conventions, OnlyTheExactWholeCommandLineIsAnswered) {
  struct Case {
    std::vector<std::string> arguments;
    const char* starts;  // nullptr: not answered (the program's own roads)
  };
  for (const Case& c : {Case{{"--help"}, "Usage: memoban [message_text]\n"},
                        Case{{"--version"}, "memoban " MEMOBAN_VERSION "\n"},
                        Case{{}, nullptr},
                        Case{{"--help", "me"}, nullptr},
                        Case{{"back", "--version"}, nullptr},
                        Case{{"--HELP"}, nullptr},
                        Case{{" --help"}, nullptr},
                        Case{{"-h"}, nullptr},
                        Case{{"--vers"}, nullptr}}) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const auto reply = app::ConventionalReply(c.arguments);
    if (!c.starts) {
      EXPECT_FALSE(reply);
      continue;
    }
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with(c.starts)) << *reply;
    EXPECT_EQ(reply->back(), '\n');
    EXPECT_EQ(reply->find('\x1b'), std::string_view::npos) << "plain text";
  }
  const std::string_view usage = *app::ConventionalReply({"--help"});
  for (const char* part : {"/m", "? /? /h", "See memoban(1)."}) EXPECT_NE(usage.find(part), std::string_view::npos) << part;
}

}  // namespace
