// The README shows a run-time error report and says which call it names; the
// program must report exactly that, so a README left behind by a change to
// the code (a moved line, a renamed file) fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/saver.h"
#include "console/run_program.h"
#include "platform/fake/fake_platform.h"

namespace {

using platform::FakePlatform;

std::string readme_text() {
  std::ifstream in(MEMOBAN_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ErrorAddress, TheReadmesExampleReportIsWhatTheProgramWrites) {
  const std::string readme = readme_text();
  ASSERT_FALSE(readme.empty());
  std::smatch report, call;
  ASSERT_TRUE(std::regex_search(readme, report, std::regex("Illegal function call in module MEMOBAN  at address "
                                                           "([0-9A-F]{4}):([0-9A-F]{4})")));
  ASSERT_TRUE(std::regex_search(readme, call, std::regex("`CopyPage\\(0, 1\\)` at line ([0-9]+) of\\s+`app/saver\\.cpp`")));
  EXPECT_EQ(std::stoi(report[2].str(), nullptr, 16), std::stoi(call[1].str())) << "the address ends in the line";

  // The README's road: the first CopyPage on a display with a single page.
  FakePlatform fake;
  fake.display = FakePlatform::SinglePageDisplay();
  fake.stdout_console = false;
  EXPECT_EQ(console::RunProgram(fake, {"away"}, app::MainRoutine), 255);
  EXPECT_EQ(fake.stdout_bytes, "\r\n" + report[0].str() + "\r\n");
}

}  // namespace
