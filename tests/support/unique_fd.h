// File descriptors that close themselves, so that a test stopped by a failed
// assertion leaves no descriptor open behind it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace testing_support {

// One descriptor, closed by the destructor; -1 holds none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held (if any) and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Both ends of a pipe; both invalid when the pipe could not be made.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;

  explicit Pipe(int flags = O_CLOEXEC) {
    int fds[2];
    if (pipe2(fds, flags) != 0) return;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  bool valid() const { return read_end.valid(); }
};

}  // namespace testing_support
