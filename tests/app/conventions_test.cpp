// --help and --version, each only as the whole command line.
#include "app/conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs tables of command lines through the option handling and compares the results. The first
// test gives the raw arguments to ConventionalReply; the second splits them with ReadCommandLine
// and passes that result on to CommandLineReply, so the split and the answer are checked together.
TEST(Conventions, OnlyTheExactWholeCommandLineIsAnswered) {
  struct Case {
    std::vector<std::string> arguments;
    const char* starts;  // nullptr: not answered (the program's own roads)
  };
  // The unanswered rows are near misses: a word before or after, capitals, a leading blank, a
  // short form, a cut-off name.
  for (const Case& c : {Case{{"--help"}, "Usage: memoban [--lock] [--] [message_text]\n"},
                        Case{{"--version"}, "memoban " MEMOBAN_VERSION "\n"},
                        Case{{}, nullptr},
                        Case{{"--help", "me"}, nullptr},
                        Case{{"back", "--version"}, nullptr},
                        Case{{"--HELP"}, nullptr},
                        Case{{" --help"}, nullptr},
                        Case{{"-h"}, nullptr},
                        Case{{"--vers"}, nullptr}}) {
    // The row without arguments has no first element to name it by.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const auto reply = app::ConventionalReply(c.arguments);
    if (!c.starts) {
      EXPECT_FALSE(reply);
      continue;
    }
    // Ends the test here, since the lines below dereference the reply.
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with(c.starts)) << *reply;
    EXPECT_EQ(reply->back(), '\n');
    EXPECT_EQ(reply->find('\x1b'), std::string_view::npos) << "plain text";
  }
  // Safe to dereference: the --help row above would have ended the test had there been no reply.
  const std::string_view usage = *app::ConventionalReply({"--help"});
  for (const char* part : {"/m", "? /? /h", "--lock", "See memoban(1)."}) {
    EXPECT_NE(usage.find(part), std::string_view::npos) << part;
  }
}

// --lock only first, -- only first or right after it; the rest is the
// message's command line, which --help and --version answer only alone and
// never after a --.
TEST(Conventions, OptionsComeFirstAndADoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> arguments;
    bool lock;
    std::vector<std::string> message;
    bool answered;  // --help or --version answers it
  };
  // Only one leading --lock and one -- are consumed, so a second of either stays in the message.
  for (const Case& c : {Case{{"--lock", "back", "soon"}, true, {"back", "soon"}, false},
                        Case{{"--lock"}, true, {}, false},
                        Case{{"--", "--lock"}, false, {"--lock"}, false},
                        Case{{"--lock", "--", "--lock"}, true, {"--lock"}, false},
                        Case{{"--lock", "--lock"}, true, {"--lock"}, false},
                        Case{{"back", "--lock"}, false, {"back", "--lock"}, false},
                        Case{{"--LOCK"}, false, {"--LOCK"}, false},
                        Case{{"--", "--", "x"}, false, {"--", "x"}, false},
                        Case{{"--lock", "--help"}, true, {"--help"}, true},
                        Case{{"--lock", "--version"}, true, {"--version"}, true},
                        Case{{"--", "--help"}, false, {"--help"}, false},
                        Case{{"--lock", "--", "--version"}, true, {"--version"}, false}}) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const app::CommandLine line = app::ReadCommandLine(c.arguments);
    EXPECT_EQ(line.lock, c.lock);
    EXPECT_EQ(line.message_arguments, c.message);
    // "--lock --version" and "--lock -- --version" give the same lock and message, yet only the
    // first is answered, so the line must also carry that a -- was read.
    EXPECT_EQ(app::CommandLineReply(line).has_value(), c.answered);
  }
}

}  // namespace
