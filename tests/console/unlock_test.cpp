#include <gtest/gtest.h>

#include "console/unlock.h"
#include "tests/console/call_site.h"
#include "tests/support/console/console_fixture.h"

namespace {

using namespace console;

class UnlockTest : public testing_support::ConsoleTest {};

// Outside a locked run the lock's operations refuse, and a width that holds
// nothing is refused too: each error names the logic's line, not the console's.
TEST_F(UnlockTest, ErrorsNameTheCallersLine) {
  ASSERT_FALSE(LockHeld());
  call_site::expect_errors_name_their_lines({
      {__LINE__, [] { LockUserName(); }},
      {__LINE__, [] { ReadPassword(); }},
      {__LINE__, [] { CheckPassword(nullptr); }},
      {__LINE__, [] { UnlockNoteCount(0); }},
      {__LINE__, [] { UnlockNote(1, 0); }},
  }, __FILE__);
}

}  // namespace
