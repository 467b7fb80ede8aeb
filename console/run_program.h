// The run at the top of the console layer: start-up, the main routine
// inside it, and the one end sequence that every road out goes through.
//
// The stops of console/errors.h unwind to RunProgram, which turns each into
// what it owes (a report, "*Break*", nothing), runs the end sequence and
// returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace console {

// Runs the whole program: start-up, the main routine, the end sequence.
// Returns the exit status for the host.
int RunProgram(platform::Platform& platform, std::vector<std::string> arguments,
               void (*main_routine)());

// A fresh console on the given platform, as at program start (before
// InitConsole): the console state and the string store. RunProgram starts
// with it; tests call it at the start of every case.
void ResetConsole(platform::Platform& platform);

}  // namespace console
