// memoban --lock on a pseudo-terminal, its passwords checked through PAM
// under pam_wrapper: a service file of the test's own, pam_matrix with a
// password file of its own, and the system's modules (faillock, echo, exec,
// faildelay) beside it. No root, no real password.
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/pty/terminal_state.h"

namespace {

using namespace std::chrono_literals;
using testing_support::exit_code;
using testing_support::framed_row;
using testing_support::memoban_binary;
using testing_support::PtyTerminal;
using testing_support::terminal_left_changed;

constexpr char kPassword[] = "s3cret-Pa55";
constexpr char kWrong[] = "wr0ng-Gue55";
constexpr char kDefaultStack[] =
    "auth     required @MATRIX@/pam_matrix.so passdb=@DIR@/passdb verbose\n"
    "account  required @MATRIX@/pam_matrix.so passdb=@DIR@/passdb\n";

std::string real_user() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

#if defined(MEMOBAN_PAM_WRAPPER)

// A PAM service for memoban under pam_wrapper, in a folder of its own that
// goes with it. The stack's lines may name @MATRIX@ (pam_wrapper's modules),
// @MODULES@ (the system's) and @DIR@ (the folder).
class PamService {
 public:
  explicit PamService(const std::string& stack = kDefaultStack, const std::string& passdb_service = "memoban") {
    std::string pattern = ::testing::TempDir() + "memoban-pam-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    if (stack.empty()) return;  // no service at all: pam_start fails
    write("passdb", real_user() + ":" + kPassword + ":" + passdb_service + "\n");
    write("memoban", expand(stack));
    // Without an "other" service libpam complains on standard error at
    // every start, which here is the terminal.
    write("other", expand("auth required @MODULES@/pam_deny.so\naccount required @MODULES@/pam_deny.so\n"));
  }
  ~PamService() { std::filesystem::remove_all(dir); }
  PamService(const PamService&) = delete;
  PamService& operator=(const PamService&) = delete;

  std::string expand(const std::string& text) const {
    return replace_all(replace_all(replace_all(text, "@MATRIX@", MEMOBAN_PAM_WRAPPER_MODULES), "@MODULES@",
                                   MEMOBAN_PAM_MODULES),
                       "@DIR@", dir);
  }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(dir + "/" + name) << content;
  }

  // The environment memoban runs in: the terminal, the locale, and PAM
  // through pam_wrapper (libpam's own log to syslog, not onto the screen).
  PtyTerminal::Options terminal_options() const {
    PtyTerminal::Options options;
    options.environment = environment();
    return options;
  }

  std::vector<std::string> environment() const {
    std::string preload = MEMOBAN_PAM_WRAPPER;
#if defined(MEMOBAN_PRELOAD_FIRST)
    preload = std::string(MEMOBAN_PRELOAD_FIRST) + " " + preload;
#endif
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LD_PRELOAD=" + preload, "PAM_WRAPPER=1",
            "PAM_WRAPPER_SERVICE_DIR=" + dir, "PAM_WRAPPER_USE_SYSLOG=1",
            std::string("LSAN_OPTIONS=suppressions=") + MEMOBAN_SOURCE_DIR + "/tests/lock/libpam.supp:print_suppressions=0"};
  }

  std::string dir;
};

bool shows(const PtyTerminal& terminal, const std::string& text) {
  return terminal.screen_text().find(text) != std::string::npos;
}

void await_text(PtyTerminal& terminal, const std::string& text, std::chrono::milliseconds limit = 10s) {
  ASSERT_TRUE(terminal.wait_until([&] { return shows(terminal, text); }, limit))
      << "waiting for: " << text << "\n" << terminal.screen_text();
}

void await_gone(PtyTerminal& terminal, const std::string& text, std::chrono::milliseconds limit = 10s) {
  ASSERT_TRUE(terminal.wait_until([&] { return !shows(terminal, text); }, limit))
      << "waiting for the end of: " << text << "\n" << terminal.screen_text();
}

// pam_wrapper's copy of the service folder, /tmp/pam.X, that a run ended by
// a signal left behind: the one whose pid file names that run.
void remove_pam_wrapper_copy(pid_t run) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 5 || !name.starts_with("pam.")) continue;
    if (file_text(entry.path().string() + "/pid") == std::to_string(run)) std::filesystem::remove_all(entry.path(), error);
  }
}

// A locked memoban showing "BACK SOON", started on `terminal`.
class LockRun {
 public:
  explicit LockRun(const PamService& service) : terminal(service.terminal_options()) {}
  // A run ended by a signal did not clean up after pam_wrapper.
  ~LockRun() {
    const pid_t run = pid > 0 ? pid : terminal.pid();
    if (run > 0 && !terminal.running()) remove_pam_wrapper_copy(run);
  }
  LockRun(const LockRun&) = delete;
  LockRun& operator=(const LockRun&) = delete;

  void start(const std::vector<std::string>& message = {"back", "soon"}) {
    std::vector<std::string> argv = {memoban_binary(), "--lock"};
    argv.insert(argv.end(), message.begin(), message.end());
    terminal.start(argv);
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "BACK SOON") >= 0; })) << terminal.screen_text();
  }
  // A key at the saver, and the panel it opens.
  void open_panel(const std::string& key = "x") {
    terminal.type(key);
    await_text(terminal, panel_title());
  }
  static std::string panel_title() { return "This terminal is locked by " + real_user() + "."; }
  // The same run as a job of a shell with job control, which takes the
  // terminal back as soon as the job stops (zsh's TMOUT road, say), and
  // says so: `pid` is then the program's, not the shell's.
  void start_as_job() {
    terminal.start({"/bin/sh", "-c", "set -m; " + memoban_binary() + " --lock back soon; echo SHELL-GOT-IT"});
    ASSERT_TRUE(terminal.wait_until([&] { return framed_row(terminal, "BACK SOON") >= 0; })) << terminal.screen_text();
    const std::string shell = std::to_string(terminal.pid());
    pid = std::stoi(file_text("/proc/" + shell + "/task/" + shell + "/children"));
  }
  // The program is neither ended nor stopped.
  bool holding() {
    if (!terminal.running()) return false;
    std::string stat = file_text("/proc/" + std::to_string(pid > 0 ? pid : terminal.pid()) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'T';
  }
  // Nothing the user typed as a password reached the terminal, in any form.
  void expect_no_password_written() const {
    for (const char* secret : {kPassword, kWrong}) {
      EXPECT_EQ(terminal.output().find(secret), std::string::npos) << secret;
    }
  }

  PtyTerminal terminal;
  pid_t pid = -1;  // the program's, where a shell started it; -1: the terminal's own child
};

constexpr char kRetype[] = "Type the password again.";

TEST(LockEndToEnd, AWrongThenTheRightPasswordUnlocksAndNothingTypedReachesTheTerminal) {
  PamService service;
  LockRun run(service);
  run.terminal.prefill("\x1b[H\x1b[2Juser screen line\r\n$ ");
  const std::string before = run.terminal.screen_text();
  const termios modes_before = run.terminal.modes();
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  EXPECT_TRUE(shows(run.terminal, "Password:"));
  run.terminal.type(std::string(kWrong) + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "Wrong password. Please wait."));
  EXPECT_TRUE(shows(run.terminal, "Authentication failed")) << "PAM's own message, in the panel";
  const auto failed = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, kRetype));
  EXPECT_GE(std::chrono::steady_clock::now() - failed, 900ms) << "a second at least before the next attempt";
  EXPECT_TRUE(run.holding());
  run.terminal.type(std::string(kPassword) + "\r");
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0);
  EXPECT_EQ(run.terminal.screen_text(), before) << "the user's screen back";
  EXPECT_EQ(run.terminal.modes().c_lflag, modes_before.c_lflag);
  run.expect_no_password_written();
  EXPECT_TRUE(terminal_left_changed(run.terminal).empty());
}

// A password with characters code page 437 lacks (Cyrillic, the euro sign)
// or shares (Greek beta, the sharp s's code) unlocks as typed in UTF-8.
TEST(LockEndToEnd, APasswordBeyondCodePage437Unlocks) {
  PamService service;
  const std::string password = "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xe2\x82\xac\xce\xb2";  // пароль€β
  service.write("passdb", real_user() + ":" + password + ":memoban\n");
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type(password + "\r");
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0) << run.terminal.screen_text();
  EXPECT_EQ(run.terminal.output().find(password), std::string::npos);
}

// Keys typed ahead of a check's verdict, a burst of wrong attempts among
// them, are dropped: PAM sees one attempt, not four.
TEST(LockEndToEnd, ABurstOfWrongAttemptsIsOneAttempt) {
  PamService service(std::string(kDefaultStack) + "auth optional @MODULES@/pam_exec.so quiet @DIR@/count.sh\n");
  service.write("count.sh", "#!/bin/sh\necho attempt >> " + service.dir + "/attempts\n");
  chmod((service.dir + "/count.sh").c_str(), 0755);
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  std::string burst;
  for (int i = 0; i < 3; ++i) burst += std::string(kWrong) + "\r";
  run.terminal.type(burst + kPassword + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, kRetype));
  EXPECT_TRUE(run.holding()) << "the right password typed ahead did not unlock";
  EXPECT_EQ(file_text(service.dir + "/attempts"), "attempt\n");
  run.terminal.type(std::string(kPassword) + "\r");
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0);
  EXPECT_EQ(file_text(service.dir + "/attempts"), "attempt\nattempt\n");
  run.expect_no_password_written();
}

// Esc closes the panel and forgets what was typed; the box goes on.
TEST(LockEndToEnd, EscClosesThePanelAndTheSaverGoesOn) {
  PamService service;
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type("s3cr");
  run.terminal.type("\x1b");
  ASSERT_NO_FATAL_FAILURE(await_gone(run.terminal, LockRun::panel_title()));
  ASSERT_TRUE(run.terminal.wait_until([&] { return framed_row(run.terminal, "BACK SOON") >= 0; }, 10s));
  EXPECT_TRUE(run.holding());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type(std::string(kPassword) + "\r");  // "s3cr" is gone: this is the whole password
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0);
}

// The panel closes by itself after 30 s without a key (this test takes them).
TEST(LockEndToEnd, ThePanelClosesAfterThirtySecondsWithoutAKey) {
  PamService service;
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(await_gone(run.terminal, LockRun::panel_title(), 40s));
  const auto open_for = std::chrono::steady_clock::now() - opened;
  EXPECT_GE(open_for, 29s);
  EXPECT_LT(open_for, 35s);
  EXPECT_TRUE(run.holding());
  run.terminal.signal(SIGTERM);
  run.terminal.wait_exit(10s);
}

// The keys that end or stop other programs do nothing to a lock: at the
// saver they open the panel, in the panel they are not typed.
TEST(LockEndToEnd, ControlKeysNeitherUnlockNorType) {
  PamService service;
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  for (const char* key : {"\x03", "\x1a", "\x1c", "\x04"}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    ASSERT_NO_FATAL_FAILURE(run.open_panel(key));
    run.terminal.type(key);
    run.terminal.type("\x1b");
    ASSERT_NO_FATAL_FAILURE(await_gone(run.terminal, LockRun::panel_title()));
    EXPECT_TRUE(run.holding());
  }
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  // Typed with the keys above inside it: they are not part of it.
  run.terminal.type("s3cr\x03\x1a\x1c\x04" + std::string(kPassword + 4) + "\r");
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0) << run.terminal.screen_text();
  run.expect_no_password_written();
}

// Bytes that are no typing are no part of a password typed around them: in
// the panel, clicks and the wheel, and the terminal's answers to the
// start-up queries that come late (a read-back the round trip lost). A click
// at the saver opens the panel.
TEST(LockEndToEnd, ClicksAndLateAnswersTypeNothing) {
  struct Case {
    const char* name;
    const char* opens;   // what the saver sees first
    const char* inside;  // what comes in the middle of the password
  };
  const Case cases[] = {
      {"a click opens the panel; clicks and the wheel in it", "\x1b[<0;10;5M\x1b[<0;10;5m",
       "\x1b[<0;12;6M\x1b[<0;12;6m\x1b[<64;12;6M\x1b[<65;12;6M"},
      {"late answers of the terminal", "x",
       "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[12;40R\x1b[>41;379;0c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PamService service;
    LockRun run(service);
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.open_panel(c.opens));
    run.terminal.type("s3cr");
    run.terminal.type(c.inside);
    run.terminal.type(std::string(kPassword + 4) + "\r");
    EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0) << run.terminal.screen_text();
  }
}

// A paste's line end presses no Enter; what it holds is not typed, also
// after an end marker in the pasted text (the terminal's own comes last).
TEST(LockEndToEnd, APastedPasswordIsNotTaken) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  for (const std::string& paste : {start + kPassword + "\r" + end, start + "x" + end + kPassword + "\r" + end}) {
    SCOPED_TRACE(testing::PrintToString(paste));
    PamService service;
    LockRun run(service);
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.open_panel());
    run.terminal.type(paste);
    ASSERT_TRUE(run.terminal.await_input_taken());
    run.terminal.type("\r");  // Enter: an empty password, not the pasted one
    ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "Wrong password."));
    EXPECT_TRUE(run.holding());
    run.terminal.signal(SIGTERM);
    run.terminal.wait_exit(10s);
  }
}

// Stops, resumes and resizes sent from outside leave the lock holding: a
// stopped locker would give the shell that started it the terminal.
TEST(LockEndToEnd, StopsResumesAndResizesFromOutsideDoNotUnlock) {
  PamService service;
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start_as_job());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  // Each signal is followed by a resize, which the program answers with a
  // repaint: signals that wait together are taken lowest number first, and
  // SIGWINCH comes after all of these, so a stop taken up at all would have
  // stopped the program before it could repaint.
  unsigned short columns = 80;
  for (int number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) {
    SCOPED_TRACE(strsignal(number));
    kill(run.pid, number);
    const size_t from = run.terminal.output().size();
    columns = columns == 80 ? 100 : 80;
    const winsize other{25, columns, 0, 0};
    ioctl(run.terminal.master_fd(), TIOCSWINSZ, &other);
    kill(run.pid, SIGWINCH);
    EXPECT_TRUE(run.terminal.wait_until(
        [&] { return run.terminal.output().find("This terminal is locked by", from) != std::string::npos; }))
        << "no repaint after the resize";
    EXPECT_TRUE(run.holding());
    EXPECT_TRUE(run.terminal.alternate_screen()) << "the terminal was not handed back";
    EXPECT_EQ(run.terminal.output().find("SHELL-GOT-IT"), std::string::npos) << "the shell has the terminal";
  }
  winsize size{30, 100, 0, 0};
  ioctl(run.terminal.master_fd(), TIOCSWINSZ, &size);
  kill(run.pid, SIGWINCH);
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, LockRun::panel_title()));
  EXPECT_TRUE(run.holding());
  run.terminal.type(std::string(kPassword) + "\r");
  // Written after the hand-back, on a terminal the emulator still thinks 80 x 25.
  EXPECT_TRUE(run.terminal.wait_until([&] { return run.terminal.output().find("SHELL-GOT-IT") != std::string::npos; }));
  EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 0);
}

// An ending signal hands the terminal back and ends the program by it; a
// hang-up ends it too, never as an unlock.
TEST(LockEndToEnd, EndingSignalsAndAHangUpHandTheTerminalBack) {
  for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    PamService service;
    LockRun run(service);
    const std::string before = run.terminal.screen_text();
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.open_panel());
    run.terminal.type("s3c");
    run.terminal.signal(number);
    EXPECT_EQ(exit_code(run.terminal.wait_exit(10s)), 1000 + number) << "ended by the signal: 128 + N to a shell";
    EXPECT_EQ(run.terminal.screen_text(), before);
    EXPECT_TRUE(terminal_left_changed(run.terminal).empty());
  }
  PamService service;
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.hang_up();
  const int code = exit_code(run.terminal.wait_exit(10s));
  EXPECT_TRUE(code == 1000 + SIGHUP || code == 129) << code;
}

// Core dumps are off while locked: the limit the program runs under is 0,
// though it was started with none.
TEST(LockEndToEnd, CoreDumpsAreOffWhileLocked) {
  rlimit saved{};
  getrlimit(RLIMIT_CORE, &saved);
  rlimit any{saved.rlim_max, saved.rlim_max};
  setrlimit(RLIMIT_CORE, &any);
  PamService service;
  LockRun run(service);
  run.start();
  setrlimit(RLIMIT_CORE, &saved);
  std::string limits = file_text("/proc/" + std::to_string(run.terminal.pid()) + "/limits");
  const size_t line = limits.find("Max core file size");
  ASSERT_NE(line, std::string::npos) << limits;
  std::istringstream fields(limits.substr(line + std::strlen("Max core file size")));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0");
  EXPECT_EQ(hard, "0");
  run.terminal.signal(SIGTERM);
  run.terminal.wait_exit(10s);
}

// PAM's messages: a locked-out account (pam_faillock) says so, and the
// right password is refused while it is locked out.
TEST(LockEndToEnd, ALockedOutAccountSaysSo) {
  const std::string faillock = "@MODULES@/pam_faillock.so dir=@DIR@/tally deny=1 unlock_time=600 even_deny_root";
  PamService service("auth requisite " + faillock + " preauth\n"
                     "auth [success=1 default=bad] @MATRIX@/pam_matrix.so passdb=@DIR@/passdb\n"
                     "auth [default=die] " + faillock + " authfail\n"
                     "auth sufficient " + faillock + " authsucc\n"
                     "account required @MATRIX@/pam_matrix.so passdb=@DIR@/passdb\n");
  std::filesystem::create_directory(service.dir + "/tally");
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type(std::string(kWrong) + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, kRetype));
  run.terminal.type(std::string(kPassword) + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "The account is locked due to 1 failed logins."));
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "Wrong password."));
  EXPECT_TRUE(run.holding());
  run.terminal.signal(SIGTERM);
  run.terminal.wait_exit(10s);
  run.expect_no_password_written();
}

// The right password for an account that may not be used here: PAM's
// message shows, the lock holds.
TEST(LockEndToEnd, AnAccountPamRefusesStaysLocked) {
  PamService service("auth required @MATRIX@/pam_matrix.so passdb=@DIR@/passdb\n"
                     "account required @MODULES@/pam_echo.so Not on this terminal, %u.\n"
                     "account required @MATRIX@/pam_matrix.so passdb=@DIR@/passdb\n",
                     "another-service");
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type(std::string(kPassword) + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "Right password, but the account may not be used now."));
  EXPECT_TRUE(shows(run.terminal, "Not on this terminal, " + real_user() + "."));
  EXPECT_TRUE(run.holding());
  run.terminal.signal(SIGTERM);
  run.terminal.wait_exit(10s);
}

// A module's fail delay longer than the program's own is waited for.
TEST(LockEndToEnd, PamsFailDelayIsHonoured) {
  PamService service("auth optional @MODULES@/pam_faildelay.so delay=2500000\n" + std::string(kDefaultStack));
  LockRun run(service);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(run.open_panel());
  run.terminal.type(std::string(kWrong) + "\r");
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, "Please wait."));
  const auto failed = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(await_text(run.terminal, kRetype));
  EXPECT_GE(std::chrono::steady_clock::now() - failed, 1500ms) << "PAM's 2.5 s (jittered by PAM), not the own 1 s";
  run.terminal.signal(SIGTERM);
  run.terminal.wait_exit(10s);
}

// Fail closed: a PAM that will not start is one line on standard error and
// a failed run, with the terminal untouched. The help road needs no lock.
TEST(LockEndToEnd, APamThatWillNotStartRefusesTheLockBeforeTheTerminalIsTouched) {
  PamService service("");  // no memoban service and no "other": pam_start fails
  PtyTerminal terminal(service.terminal_options());
  terminal.start({memoban_binary(), "--lock", "back"});
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 255);
  const std::string& written = terminal.output();
  EXPECT_TRUE(written.starts_with("memoban: --lock: PAM cannot start the memoban service: ")) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << "no byte for the terminal itself";

  PtyTerminal help(service.terminal_options());
  help.start({memoban_binary(), "--lock", "?"});
  EXPECT_EQ(exit_code(help.wait_exit(10s)), 0);
  EXPECT_TRUE(shows(help, "MEMOBAN")) << help.screen_text();
}

#endif

#if !defined(MEMOBAN_WITHOUT_PAM)

// libpam is loaded for --lock alone, and fails closed: where it cannot be
// loaded (here a broken libpam.so.0 found first on LD_LIBRARY_PATH) an
// ordinary run still saves the screen, and --lock is one line on standard
// error and a failed run, with the terminal untouched.
TEST(LockEndToEnd, APamThatCannotBeLoadedRefusesOnlyTheLock) {
  std::string folder = ::testing::TempDir() + "memoban-nopam-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::ofstream(folder + "/libpam.so.0") << "not a library";
  PtyTerminal::Options options;
  options.environment.push_back("LD_LIBRARY_PATH=" + folder);

  PtyTerminal saver(options);
  saver.start({memoban_binary(), "back"});
  EXPECT_TRUE(saver.wait_until([&] { return framed_row(saver, "BACK") >= 0; })) << saver.screen_text();
  saver.type("x");
  EXPECT_EQ(exit_code(saver.wait_exit(10s)), 0);

  PtyTerminal locked(options);
  locked.start({memoban_binary(), "--lock", "back"});
  EXPECT_EQ(exit_code(locked.wait_exit(10s)), 255);
  const std::string& written = locked.output();
  EXPECT_TRUE(written.starts_with("memoban: --lock: cannot load PAM: " + folder + "/libpam.so.0: ")) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << "no byte for the terminal itself";
  std::filesystem::remove_all(folder);
}

#endif

#if defined(MEMOBAN_WITHOUT_PAM)

// Built without PAM there is no lock: --lock refuses, before the terminal is touched.
TEST(LockEndToEnd, ABuildWithoutPamRefusesTheLock) {
  PtyTerminal terminal;
  terminal.start({memoban_binary(), "--lock", "back"});
  EXPECT_EQ(exit_code(terminal.wait_exit(10s)), 255);
  EXPECT_TRUE(terminal.output().starts_with("memoban: --lock: this memoban was built without PAM")) << terminal.output();
  EXPECT_EQ(terminal.output().find('\x1b'), std::string::npos);
}

#elif !defined(MEMOBAN_PAM_WRAPPER)

TEST(LockEndToEnd, NeedsPamWrapper) {
  GTEST_SKIP() << "pam_wrapper is not installed (Debian: libpam-wrapper; scripts/deps.sh installs it)";
}

#endif

}  // namespace
