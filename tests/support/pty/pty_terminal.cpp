#include "tests/support/pty/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

uint32_t rgb_of(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
}

// UTF-8 of one code point.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The read end of a pipe that holds `bytes` and is closed for writing.
UniqueFd pipe_with(const std::string& bytes) {
  Pipe pipe;
  if (!pipe.valid()) throw std::runtime_error("pipe failed");
  if (write(pipe.write_end.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("stdin_bytes do not fit in a pipe");
  }
  return std::move(pipe.read_end);
}

// Null-terminated pointers into `strings`, for execve.
std::vector<char*> exec_vector(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PtyTerminal::PtyTerminal(Options options) : options_(std::move(options)) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  vterm_ = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  callbacks_.settermprop = &PtyTerminal::on_settermprop;
  callbacks_.bell = &PtyTerminal::on_bell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_output_set_callback(vterm_, &PtyTerminal::on_output, this);
  fallbacks_.osc = &PtyTerminal::on_unknown_osc;
  fallbacks_.csi = &PtyTerminal::on_unknown_csi;
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0) {
    // The program and whatever it left running in its session.
    if (!status_) kill(pid_, SIGKILL);
    session_kill(pid_);
    if (!status_) waitpid(pid_, nullptr, 0);
  }
  if (vterm_) vterm_free(vterm_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

int PtyTerminal::on_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = value->number; break;
    case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = value->boolean; break;
    case VTERM_PROP_ALTSCREEN: self->alternate_screen_ = value->boolean; break;
    case VTERM_PROP_MOUSE: self->mouse_ = value->number; break;
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
    case VTERM_PROP_TITLE: self->title_.assign(value->string.str, value->string.len); break;
#else
    // libvterm before 0.2 hands the title over whole, as a C string.
    case VTERM_PROP_TITLE: self->title_.assign(value->string); break;
#endif
    default: break;
  }
  return 1;
}

int PtyTerminal::on_bell(void* user) {
  ++static_cast<PtyTerminal*>(user)->bells_;
  return 1;
}

// What the terminal sends back (answers to queries) reaches the program as a
// real terminal's answers would: typed on its input. Kept for the tests too.
void PtyTerminal::on_output(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  self->replies_.append(bytes, length);
  if (self->options_.reply_delay.count() > 0) {
    self->delayed_replies_.emplace_back(std::chrono::steady_clock::now() + self->options_.reply_delay,
                                        std::string(bytes, length));
    return;
  }
  // No exception may cross libvterm's C frames: a lost answer shows in the
  // test that expected it.
  self->master_write(std::string_view(bytes, length));
}

std::optional<std::chrono::milliseconds> PtyTerminal::replies_send_due() {
  const auto now = std::chrono::steady_clock::now();
  while (!delayed_replies_.empty() && delayed_replies_.front().first <= now) {
    master_write(delayed_replies_.front().second);
    delayed_replies_.pop_front();
  }
  if (delayed_replies_.empty()) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(delayed_replies_.front().first - now);
}

// libvterm keeps no cursor colour: OSC 12 sets one and OSC 112 resets it.
int PtyTerminal::on_unknown_osc(const char* command, size_t length, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  const std::string_view osc(command, length);
  if (osc.starts_with("12;")) {
    self->cursor_colour_ = osc.substr(3);
    return 1;
  }
  if (osc == "112") {
    self->cursor_colour_.clear();
    return 1;
  }
  return self->xterm_answer_osc(osc) ? 1 : 0;
}

namespace {

// An OSC colour answer as xterm writes it: four hex digits a channel, ended by ST.
std::string xterm_colour_answer(int number, uint32_t rgb) {
  char text[64];
  std::snprintf(text, sizeof text, "\x1b]%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", number, rgb >> 16 & 0xFF,
                rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, rgb & 0xFF);
  return text;
}

}  // namespace

// The colour questions of OSC 10 and 11, answered as a themed xterm does.
bool PtyTerminal::xterm_answer_osc(std::string_view osc) {
  if (!options_.xterm_theme || (osc != "10;?" && osc != "11;?")) return false;
  const bool foreground = osc == "10;?";
  const std::string answer = xterm_colour_answer(foreground ? 10 : 11, foreground ? options_.xterm_theme->foreground
                                                                                   : options_.xterm_theme->background);
  on_output(answer.data(), answer.size(), this);
  return true;
}

// XTVERSION and xterm's title stack, where the terminal plays a themed xterm.
int PtyTerminal::on_unknown_csi(const char* leader, const long args[], int argcount, const char*, char command,
                                void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  if (!self->options_.xterm_theme) return 0;
  const std::string_view lead = leader ? leader : "";
  if (lead == ">" && command == 'q') {
    const std::string answer = "\x1bP>|XTerm(379)\x1b\\";
    on_output(answer.data(), answer.size(), self);
    return 1;
  }
  if (lead.empty() && command == 't' && argcount >= 1 && CSI_ARG(args[0]) == 22) {
    self->title_stack_.push_back(self->title_);
    return 1;
  }
  if (lead.empty() && command == 't' && argcount >= 1 && CSI_ARG(args[0]) == 23 && !self->title_stack_.empty()) {
    self->title_ = self->title_stack_.back();
    self->title_stack_.pop_back();
    return 1;
  }
  return 0;
}

void PtyTerminal::prefill(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

void PtyTerminal::start(const std::vector<std::string>& argv) {
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed, and allocation is not one
  // (another thread may hold the allocator's lock at the fork).
  std::vector<std::string> environment = options_.environment;
  environment.push_back(guard_environment_entry());
  std::vector<char*> args = exec_vector(argv);
  std::vector<char*> env = exec_vector(environment);
  const pid_t parent = getpid();
  if (options_.stdin_bytes) stdin_pipe_ = pipe_with(*options_.stdin_bytes);
  const int stdin_fd = stdin_pipe_.valid() ? stdin_pipe_.get() : options_.stdin_fd >= 0 ? options_.stdin_fd : slave_;
  const int stdout_fd = options_.stdout_fd >= 0 ? options_.stdout_fd : slave_;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child: killed when the test's thread ends (the watchdog kills
    // what it starts), in a session of its own with the pseudo-terminal as
    // its controlling terminal, as a shell would start it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(stdin_fd, 0);
    dup2(stdout_fd, 1);
    dup2(slave_, 2);
    if (options_.streams_closed) {
      for (int fd = 0; fd <= 2; ++fd) close(fd);
    }
    for (int number : options_.ignored_signals) ::signal(number, SIG_IGN);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  stdin_pipe_.reset();  // the child holds it now
  session_ = GuardedCleanup::session(pid_);
}

bool PtyTerminal::master_write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void PtyTerminal::type(std::string_view bytes) {
  if (!master_write(bytes)) {
    throw std::runtime_error(std::string("typing on the pseudo-terminal failed: ") + std::strerror(errno));
  }
}

void PtyTerminal::signal(int number) { kill(pid_, number); }

void PtyTerminal::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool PtyTerminal::pump(std::chrono::milliseconds wait) {
  if (const std::optional<std::chrono::milliseconds> next = replies_send_due()) wait = std::min(wait, *next);
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
  return true;
}

bool PtyTerminal::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pump(std::min(left, std::chrono::milliseconds(50)));
  }
  return true;
}

// The poll must be seen twice, longer apart than the program waits after a
// paste's end marker for the rest of the paste: a poll that finds input
// returns at once, so one seen for that long found none, and the paste it
// read is over before the next key is typed.
bool PtyTerminal::await_input_taken(std::chrono::milliseconds limit) {
  // The program's wait is KeyDecoder::kPasteEndQuietNs, 50 ms (this
  // harness of the whole program sees none of its code).
  constexpr auto kApart = std::chrono::milliseconds(60);
  UniqueFd tty(open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC));
  const auto waits = [&] {
    int unread = -1;
    ioctl(tty.get(), FIONREAD, &unread);
    return unread == 0 && thread_in(pid_, {SYS_poll, SYS_ppoll});
  };
  return wait_until([&] {
    if (!waits()) return false;
    std::this_thread::sleep_for(kApart);
    return waits();
  }, limit);
}

bool PtyTerminal::running() {
  if (status_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

int PtyTerminal::reap() {
  if (!status_) {
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
  }
  return *status_;
}

std::optional<int> PtyTerminal::wait_exit(std::chrono::milliseconds limit) {
  bool ended = wait_until([this] { return !running(); }, limit);
  // What the program wrote last is still in the terminal's buffer.
  drain();
  if (!ended) return std::nullopt;
  return status_;
}

void PtyTerminal::drain() {
  while (pump(std::chrono::milliseconds(0))) {
  }
}

std::string PtyTerminal::row_text(int row) const {
  std::string out;
  for (int c = 0; c < options_.columns; ++c) {
    VTermScreenCell cell = this->cell(row, c);
    append_utf8(out, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  return out;
}

std::string PtyTerminal::screen_text() const {
  std::string out;
  for (int r = 0; r < options_.rows; ++r) {
    std::string row = row_text(r);
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

VTermScreenCell PtyTerminal::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

uint32_t PtyTerminal::foreground_rgb(int row, int column) const { return rgb_of(screen_, cell(row, column).fg); }

uint32_t PtyTerminal::background_rgb(int row, int column) const { return rgb_of(screen_, cell(row, column).bg); }

VTermPos PtyTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos;
}

termios PtyTerminal::modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

int framed_row(const PtyTerminal& terminal, const std::string& text) {
  for (int row = 0; row < terminal.rows(); ++row) {
    std::string shown = terminal.row_text(row);
    if (shown.find("│ " + text + " │") != std::string::npos || shown.find("║ " + text + " ║") != std::string::npos) {
      return row;
    }
  }
  return -1;
}

bool thread_in(pid_t tid, std::initializer_list<long> calls) {
  std::ifstream syscall_file("/proc/" + std::to_string(tid) + "/syscall");
  long number = -1;
  syscall_file >> number;  // "running" reads as no number
  return std::find(calls.begin(), calls.end(), number) != calls.end();
}

int exit_code(std::optional<int> status) {
  if (!status) return -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
}

std::string program_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string memoban_binary() {
#ifdef MEMOBAN_BINARY
  return MEMOBAN_BINARY;
#else
  return "memoban";
#endif
}

}  // namespace testing_support
