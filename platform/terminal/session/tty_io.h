// Low-level terminal and file-descriptor helpers of the terminal binding:
// the raw input modes, the terminal's size, waiting bytes, whole writes and
// the mapping of errno values onto the boundary's I/O outcomes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform {

// The modes of `saved` with input taken raw: no echo, no line editing, no
// signal keys, no flow control and no input translation, one byte per read;
// and no output processing (no LF to CR LF).
termios tty_raw_modes(const termios& saved);

// The terminal's size in rows and columns; 25 x 80 when it does not say.
struct TtySize {
  int rows = kRows;
  int columns = kColumns;
};
TtySize tty_size(int tty_fd);

// Bytes that a read of `fd` would return now without waiting (0 on error).
int fd_bytes_waiting(int fd);

// Writes all `size` bytes, retrying interrupted and partial writes. Returns 0
// or the errno of the write that failed. Async-signal-safe.
int fd_write_all(int fd, const char* data, size_t size);

// Writes all `size` bytes unless the monotonic `deadline_ns` passes first,
// so a terminal that stopped taking output (flow control, a stalled
// connection) cannot hold the caller. Returns 0, ETIMEDOUT at the deadline,
// or the errno of the write that failed. The descriptor is non-blocking for
// the call only. Async-signal-safe.
int fd_write_all_within(int fd, const char* data, size_t size, int64_t deadline_ns);

// How long a terminal that takes no output may hold a write while a key
// waits on it: then the write gives way to the key, which must still end
// the saver (its output stopped, say, with a repaint due).
inline constexpr int64_t kStalledWriteNs = 500'000'000;

// Writes all `size` bytes however long the terminal takes, waiting for it
// with `wait_mask` as the signal mask (as ppoll sets it), so that signals
// held around the write can be let through while nothing is being written;
// but once input waits on `fd` (a terminal, read and written through the
// same descriptor) and the terminal has taken nothing for kStalledWriteNs,
// the rest is given up: ECANCELED. Returns 0, ECANCELED or the errno of
// the write that failed. The descriptor is non-blocking for the call only.
int fd_write_all_waiting(int fd, const char* data, size_t size, const sigset_t& wait_mask);

// Sets the terminal's modes once the output written so far has gone out, as
// TCSADRAIN does, but waits no later than the monotonic `deadline_ns`: then
// the modes are set at once. Returns tcsetattr's result.
int tty_set_modes_drained(int tty_fd, const termios& modes, int64_t deadline_ns);

// Opens /dev/null on each of the standard descriptors 0-2 that is closed,
// so that no descriptor the program opens later takes a standard stream's
// number (the terminal as standard input, a pipe as standard error). Must
// run before anything else is opened.
void std_streams_open_missing();

// What an errno of a read or write means at the boundary.
IoStatus io_status_from_errno(int error);

// The device of the terminal behind `fd`, as a path's st_rdev names it. A
// descriptor opened through /dev/tty reports /dev/tty's own device number to
// fstat, so the kernel is asked for the terminal it stands for where it can tell.
std::optional<dev_t> tty_device(int fd);

// True when `fd` is a terminal and the same device as `tty_fd`.
bool fd_is_same_terminal(int fd, int tty_fd);

// Waits until one of `fds` is ready or the monotonic `deadline_ns` passes
// (no deadline: no limit). Returns poll's count (0 at the deadline, -1 on
// error or interruption by a signal).
int fds_wait(pollfd* fds, size_t count, std::optional<int64_t> deadline_ns);

// The monotonic clock in nanoseconds.
int64_t monotonic_now_ns();

// Sleeps until the monotonic deadline (no deadline: until a signal ends the
// program), with no wake-ups on the way.
void sleep_until(std::optional<int64_t> deadline_ns);

}  // namespace platform
