/*
 * Holds the one console state, built on the first call.
 */
#include "console/state.h"

namespace console {

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

}  // namespace console
