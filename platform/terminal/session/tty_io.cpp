#include "platform/terminal/session/tty_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

timespec timespec_from_ns(int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / kNanosecondsPerSecond);
  ts.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
  return ts;
}

// Waits until `fd` takes output again or the deadline passes (no deadline:
// no limit), with `wait_mask` as the signal mask meanwhile (nullptr: the
// mask as it is): 0, or ETIMEDOUT. Given `took_output_at` (when the terminal
// last took output; nullptr: the write never gives way), input arriving on
// `fd` ends the wait too, and once input waits and the terminal has taken
// nothing for kStalledWriteNs the write gives way: ECANCELED.
// Async-signal-safe.
int fd_wait_writable(int fd, std::optional<int64_t> deadline_ns, const sigset_t* wait_mask,
                     const int64_t* took_output_at = nullptr) {
  const int64_t now = monotonic_now_ns();
  if (deadline_ns && *deadline_ns <= now) return ETIMEDOUT;
  std::optional<int64_t> until = deadline_ns;
  pollfd ready{fd, POLLOUT, 0};
  if (took_output_at != nullptr && fd_bytes_waiting(fd) > 0) {
    // Input waits: it is given the write's place once the terminal has
    // taken nothing for long enough. (Polled for, input already there would
    // end every wait at once.)
    const int64_t give_up_at = *took_output_at + kStalledWriteNs;
    if (give_up_at <= now) return ECANCELED;
    until = std::min(until.value_or(give_up_at), give_up_at);
  } else if (took_output_at != nullptr) {
    ready.events |= POLLIN;
  }
  timespec timeout = timespec_from_ns(until ? *until - now : 0);
  ppoll(&ready, 1, until ? &timeout : nullptr, wait_mask);
  return 0;
}

// Writes all `size` bytes with the descriptor non-blocking for the call,
// waiting as fd_wait_writable does whenever it takes no more. Returns 0,
// ETIMEDOUT at the deadline, or the errno of the write that failed.
// Async-signal-safe.
int fd_write_all_nonblocking(int fd, const char* data, size_t size, std::optional<int64_t> deadline_ns,
                             const sigset_t* wait_mask, bool give_way_to_input = false) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  int64_t took_output_at = monotonic_now_ns();
  while (size > 0 && error == 0) {
    ssize_t written = write(fd, data, size);
    if (written >= 0) {
      data += written;
      size -= static_cast<size_t>(written);
      took_output_at = monotonic_now_ns();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      error = fd_wait_writable(fd, deadline_ns, wait_mask, give_way_to_input ? &took_output_at : nullptr);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  return error;
}

}  // namespace

std::optional<dev_t> tty_device(int fd) {
#if defined(TIOCGDEV)
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
#endif
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

termios tty_raw_modes(const termios& saved) {
  termios raw = saved;
  // ICRNL, INLCR and IGNCR off so Enter (CR) and Ctrl+J (LF) stay two keys;
  // IXON off so Ctrl+S and Ctrl+Q are keys, not flow control; ISTRIP off so
  // the eighth bit of UTF-8 input survives.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // ISIG off: Ctrl+C, Ctrl+Z and Ctrl+\ arrive as characters. IEXTEN off:
  // some systems eat Ctrl+V and Ctrl+O even outside canonical mode.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // OPOST off: the renderer's bytes reach the terminal as they are, so a
  // line feed is one byte that moves down, as its cost model counts it.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TtySize tty_size(int tty_fd) {
  winsize ws{};
  TtySize size;
  // A pseudo-terminal that nobody sized reports 0 x 0.
  if (ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

int fd_bytes_waiting(int fd) {
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0) return 0;
  return count;
}

int fd_write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int fd_write_all_within(int fd, const char* data, size_t size, int64_t deadline_ns) {
  return fd_write_all_nonblocking(fd, data, size, deadline_ns, nullptr);
}

int fd_write_all_waiting(int fd, const char* data, size_t size, const sigset_t& wait_mask) {
  return fd_write_all_nonblocking(fd, data, size, std::nullopt, &wait_mask, true);
}

int tty_set_modes_drained(int tty_fd, const termios& modes, int64_t deadline_ns) {
  // TCSADRAIN itself has no time limit; the output queue is watched instead.
  constexpr timespec kLook{0, 1'000'000};
  int queued = 0;
  while (ioctl(tty_fd, TIOCOUTQ, &queued) == 0 && queued > 0 && monotonic_now_ns() < deadline_ns) {
    nanosleep(&kLook, nullptr);
  }
  return tcsetattr(tty_fd, TCSANOW, &modes);
}

void std_streams_open_missing() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this very one, as the lower ones are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

IoStatus io_status_from_errno(int error) {
  switch (error) {
    case 0: return IoStatus::Ok;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoStatus::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return IoStatus::PermissionDenied;
    case ETIMEDOUT: return IoStatus::DeviceTimeout;
    case ENXIO:
    case ENODEV:
    case EBADF: return IoStatus::DeviceUnavailable;
    default: return IoStatus::DeviceIoError;  // EIO, EPIPE and the rest
  }
}

bool fd_is_same_terminal(int fd, int tty_fd) {
  if (tty_fd < 0 || !isatty(fd) || !isatty(tty_fd)) return false;
  std::optional<dev_t> a = tty_device(fd), b = tty_device(tty_fd);
  return a && b && *a == *b;
}

int fds_wait(pollfd* fds, size_t count, std::optional<int64_t> deadline_ns) {
  if (!deadline_ns) return ppoll(fds, count, nullptr, nullptr);
  int64_t left = *deadline_ns - monotonic_now_ns();
  timespec timeout = timespec_from_ns(left > 0 ? left : 0);
  return ppoll(fds, count, &timeout, nullptr);
}

int64_t monotonic_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

void sleep_until(std::optional<int64_t> deadline_ns) {
  if (!deadline_ns) {
    for (;;) pause();
  }
  timespec until = timespec_from_ns(*deadline_ns > 0 ? *deadline_ns : 0);
  // An absolute deadline: a signal that interrupts the sleep does not stretch it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace platform
