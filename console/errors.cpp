/*
 * Turns failures and requests to stop into exceptions, and supplies the message and place that
 * describe an error. A device status is first mapped to an error number, then takes the same throw
 * as a number raised directly. The call site travels along unchanged, so the place names the
 * original caller.
 */
#include "console/errors.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace console {
namespace {

// The message table: every number the console layer can raise.
constexpr std::array<std::pair<int, std::string_view>, 15> kMessages = {{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kDivisionByZero, "Division by zero"},
    {kOutOfStringSpace, "Out of string space"},
    {kStringFormulaTooComplex, "String formula too complex"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
}};

// CRC-16/CCITT of a file's base name: stable across builds and machines,
// and different for every source file of this program.
uint16_t errors_name_checksum(std::string_view path) {
  // Only the part after the last slash counts, so the build directory does not alter the checksum.
  size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint16_t crc = 0xFFFF;
  for (char c : path) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view ErrorMessage(int number) {
  for (const auto& [n, text] : kMessages) {
    if (n == number) return text;
  }
  return "Unprintable error";
}

std::string ErrorLocation(const std::source_location& where) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", errors_name_checksum(where.file_name()),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return buffer;
}

void RaiseError(int number, std::source_location where) { throw RunTimeError{number, where}; }

void RaiseDeviceError(platform::IoStatus status, std::source_location where) {
  using platform::IoStatus;
  switch (status) {
    // The cases need no break because RaiseError never returns.
    case IoStatus::DiskFull: RaiseError(kDiskFull, where);
    case IoStatus::PermissionDenied: RaiseError(kPermissionDenied, where);
    case IoStatus::DeviceTimeout: RaiseError(kDeviceTimeout, where);
    case IoStatus::DeviceUnavailable: RaiseError(kDeviceUnavailable, where);
    // Even Ok and EndOfInput end as error 57, so callers must sort them out first.
    case IoStatus::Ok:
    case IoStatus::EndOfInput:
    case IoStatus::DeviceIoError: break;
  }
  RaiseError(kDeviceIoError, where);
}

void EndProgram() { throw ProgramEnd{}; }

void EndLostLock() { throw ProgramEnd{kLockLostStatus}; }

void ReportBreak() { throw BreakRequest{}; }

void errors_stops_ready() {
  // Set before the throw, the flag makes later calls return at once.
  static bool ready = false;
  if (ready) return;
  ready = true;
  try {
    throw ProgramEnd{};
  } catch (const ProgramEnd&) {
  }
}

}  // namespace console
