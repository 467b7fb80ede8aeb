#include "console/state.h"

#include "console/text.h"

namespace console {

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

void ResetConsole(platform::Platform& platform) {
  ConsoleState& s = state();
  s = ConsoleState{};
  s.platform = &platform;
  ResetTextStore();
}

}  // namespace console
