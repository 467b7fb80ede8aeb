// The error core at the bottom of the console layer: error numbers and their
// messages, the address a report names, and the stops that end a run.
//
// Every way out of a run that is not the main routine's return unwinds with
// one of the stop exceptions below; the run (console/run_program.h)
// catches them, writes what is owed and runs the end sequence, so destructors
// run on every road out and tests can assert that a call raises a given error.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace console {

// Error numbers the console layer raises.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kStringFormulaTooComplex = 16;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;

// Thrown by RaiseError: a numbered run-time error and the call that met it.
struct RunTimeError {
  int number;
  std::source_location where;
};
// Thrown by EndProgram and by the end of a redirected standard input.
struct ProgramEnd {
  int status = 0;  // the exit status: 0, or kLockLostStatus
};
// The exit status of a locked run whose terminal hung up: as the hang-up
// signal would end it (128 + SIGHUP), never the 0 of an unlocked one.
inline constexpr int kLockLostStatus = 129;
// Thrown by ReportBreak.
struct BreakRequest {};

// The message of an error number, or "Unprintable error".
std::string_view ErrorMessage(int number);

// The place of a failing call as the report writes it: a 16-bit checksum of
// the source file's name, ":", the line number, both as 4 hex digits.
std::string ErrorLocation(const std::source_location& where);

// Raises run-time error `number` (1-255) at the caller's call site.
[[noreturn]] void RaiseError(int number,
                             std::source_location where = std::source_location::current());

// Raises the device error that a failed stream operation stands for.
[[noreturn]] void RaiseDeviceError(platform::IoStatus status,
                                   std::source_location where = std::source_location::current());

// Ends the program normally, exit status 0.
[[noreturn]] void EndProgram();

// Ends a locked run whose terminal has gone: no key can come to unlock it,
// and it must not end as an unlocked one does. Exit status kLockLostStatus.
[[noreturn]] void EndLostLock();

// Ends the program with "*Break*" (line input's Ctrl+C and break key).
[[noreturn]] void ReportBreak();

// --- for the other console modules ------------------------------------------

// Throws one stop and catches it, the first time it is called in a process:
// the first exception a process throws sets the unwinder up (its register
// table, the search of the program's frame tables), tens of microseconds
// that would otherwise fall between the key that ends the saver and the
// user's screen coming back. Called where the run waits anyway.
void errors_stops_ready();

}  // namespace console
