// The screen sources end to end without tmux, screen or a console: stand-in
// programs (shell scripts made here) answer in their formats, misbehave, or
// are missing, and a console image is a temporary file.
#include "platform/terminal/readback/screen_source.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/pty/pty_terminal.h"
#include "tests/support/scoped.h"

namespace {

using namespace std::chrono_literals;
using platform::ScreenSources;

constexpr int64_t kMs = 1'000'000;

// A private folder for the stand-in programs and files of one test.
class Folder {
 public:
  Folder() {
    std::string pattern = ::testing::TempDir() + "memoban-source-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Writes a file and returns its path.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0644) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    chmod(file.c_str(), mode);
    return file;
  }
  // A stand-in program: a shell script with this body.
  std::string program(const std::string& name, const std::string& body) const {
    return write(name, "#!/bin/sh\n" + body + "\n", 0755);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The session name ("<pid>.<name>") of the one GNU screen session in the
// folder of its sockets; empty while there is none.
std::string screen_session_in(const std::string& screens) {
  std::string found;
  if (DIR* listing = opendir(screens.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_name[0] != '.') found = entry->d_name;
    }
    closedir(listing);
  }
  return found;
}

// Sources that name only what a test sets.
ScreenSources no_sources(const Folder& folder) {
  ScreenSources s;
  s.temporary_folder = folder.path();
  s.vcsa_path = folder.path() + "/no-console-image";
  s.time_limit_ns = 2000 * kMs;
  s.screen_hardcopy = true;  // the hardcopy road itself is what these tests try
  return s;
}

TEST(ToolRun, OutputOfAProgramThatSucceeds) {
  EXPECT_EQ(platform::tool_run({"printf", "%s|%s", "a b", ";"}, 2000 * kMs), "a b|;") << "no shell splits or joins";
}

TEST(ToolRun, EveryFailureGivesNothing) {
  Folder folder;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  for (const Case& c : {Case{"missing", {folder.path() + "/no-such-tool"}},
                        Case{"not on the PATH", {"memoban-no-such-tool"}},
                        Case{"fails", {"sh", "-c", "echo partial; exit 3"}},
                        Case{"killed", {"sh", "-c", "echo partial; kill -9 $$"}},
                        Case{"too much", {"head", "-c", "100000", "/dev/zero"}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::tool_run(c.argv, 2000 * kMs, 1000), std::nullopt);
  }
}

TEST(ToolRun, AProgramThatOutlivesTheTimeLimitIsKilled) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"sleep", "5"}, std::vector<std::string>{"sh", "-c", "exec 1>&-; sleep 5"}}) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::tool_run(argv, 100 * kMs), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  }
}

// What the stand-in tmux answers, in its format.
constexpr const char* kTmuxReply =
    "printf '2 1 4 2 \\n\\033[31mab\\033[0mc\\n\\342\\226\\240\\n'";

TEST(ScreenSources, TmuxIsAskedWithAFixedArgumentVector) {
  Folder folder;
  ScreenSources s = no_sources(folder);
  s.tmux_pane = "%7";
  const std::string log = folder.path() + "/argv";
  s.tmux_program = folder.program("tmux", "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + log +
                                               "'\necho >> '" + log + "'\n" +
                                               kTmuxReply + "; printf 'vim notes\\n'");
  const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
  ASSERT_TRUE(back.capture);
  EXPECT_EQ(back.tmux_pane_title, "vim notes");
  EXPECT_FALSE(back.inside_gnu_screen);
  EXPECT_EQ(back.capture->at(1, 1), (platform::Cell{'a', 4}));
  EXPECT_EQ(back.capture->at(1, 3), (platform::Cell{'c', 7}));
  EXPECT_EQ(back.capture->at(2, 1), (platform::Cell{254, 7}));
  EXPECT_EQ(back.capture->cursor_row, 2);
  EXPECT_EQ(back.capture->cursor_column, 3);
  std::ifstream in(log);
  std::string argv((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(argv,
            "[display-message][-p][-t][%7][#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{pane_tty}][;]"
            "[capture-pane][-p][-e][-N][-t][%7][;][display-message][-p][-t][%7][#{pane_title}]\n");
}

TEST(ScreenSources, ScreenWritesAHardcopyThatIsReadAndRemoved) {
  Folder folder;
  ScreenSources s = no_sources(folder);
  s.screen_session = "123.session";
  s.screen_window = "2";
  // -X hardcopy FILE writes the copy of a window of 25 rows, after a while,
  // as screen does once its client has returned.
  s.screen_program = folder.program("screen",
                                    "[ \"$1 $2 $3 $4 $5 $6\" = '-S 123.session -p 2 -X hardcopy' ] || exit 1\n"
                                    "(sleep 0.05; printf 'first\\nsecond\\n' > \"$7\"; seq 23 | sed 's/.*//' >> \"$7\") &");
  const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
  ASSERT_TRUE(back.capture);
  EXPECT_TRUE(back.inside_gnu_screen);
  EXPECT_EQ(back.capture->at(1, 1).ch, 'f');
  EXPECT_EQ(back.capture->at(2, 6).ch, 'd');
  EXPECT_EQ(back.capture->cursor_row, 3);
  EXPECT_EQ(back.capture->cursor_column, 1);
  const std::string hardcopies = folder.path() + "/memoban-" + std::to_string(geteuid());
  struct stat found {};
  ASSERT_EQ(lstat(hardcopies.c_str(), &found), 0) << "the user's hardcopy folder stays";
  EXPECT_TRUE(S_ISDIR(found.st_mode));
  EXPECT_EQ(found.st_mode & 0777, 0700u);
  EXPECT_EQ(std::system(("[ -z \"$(ls -A '" + hardcopies + "')\" ]").c_str()), 0) << "the copy is gone";
}

// A 4.09 hardcopy is no copy of the characters (screen_hardcopy): by
// default screen is not asked for one at all, and only the window is known.
TEST(ScreenSources, NoHardcopyIsTakenUnlessItCanBeTrusted) {
  Folder folder;
  ScreenSources s = no_sources(folder);
  s.screen_hardcopy = false;
  s.screen_session = "123.session";
  s.screen_program = folder.program("screen", "touch '" + folder.path() + "/asked'");
  const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
  EXPECT_FALSE(back.capture);
  EXPECT_TRUE(back.inside_gnu_screen);
  struct stat asked {};
  EXPECT_NE(lstat((folder.path() + "/asked").c_str(), &asked), 0) << "screen was asked for a hardcopy";
}

// Screen busy or stopped past the time limit writes its copy later. From
// the moment the run gives up until that write, the folder's name is never
// free for anyone to take (a symlink to their own folder, say), and the
// late copy lands in the user's own folder and nowhere else.
TEST(ScreenSources, AHardcopyWrittenAfterTheTimeLimitLandsInTheUsersOwnFolder) {
  Folder folder;
  ScreenSources s = no_sources(folder);
  s.screen_session = "1.s";
  s.time_limit_ns = 100 * kMs;
  const std::string log = folder.path() + "/path", late = folder.path() + "/late";
  // -S 1.s -X hardcopy FILE: the copy is written once the test says so.
  s.screen_program = folder.program("screen", "echo \"$5\" > '" + log + "'\n"
                                              "(while [ ! -e '" + late + "' ]; do sleep 0.01; done; echo late > \"$5\") &");
  EXPECT_FALSE(platform::screen_read_back(-1, s).capture);
  std::ifstream in(log);
  std::string path;
  std::getline(in, path);
  const std::string private_folder = path.substr(0, path.rfind('/'));
  ASSERT_FALSE(private_folder.empty());
  // Someone else's folder, and a try at putting it where the copy goes.
  const std::string theirs = folder.path() + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  EXPECT_NE(symlink(theirs.c_str(), private_folder.c_str()), 0) << "the folder's name is free";
  folder.write("late", "");
  for (int tries = 0; tries < 2000 && access(path.c_str(), F_OK) != 0; ++tries) usleep(1000);
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the late copy is in the user's own folder";
  EXPECT_EQ(std::system(("[ -z \"$(ls -A '" + theirs + "')\" ]").c_str()), 0) << "nothing reached their folder";
}

// A real GNU screen server stopped for a moment while it is asked for the
// hardcopy (its client returns at once all the same): the read gives up at
// its time limit, someone lying in wait then tries to put the hardcopy
// folder's name to a folder of their own, and the server, let go on, writes
// its late copy. The name is never free, and the copy lands in the user's
// own folder only.
TEST(ScreenSources, AStoppedScreenServersLateHardcopyLandsInTheUsersOwnFolder) {
  if (testing_support::program_path("screen").empty()) GTEST_SKIP() << "GNU screen is not installed";
  Folder folder;
  const std::string screens = folder.path() + "/screens", theirs = folder.path() + "/theirs";
  ASSERT_EQ(mkdir(screens.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  testing_support::ScopedEnv screen_dir("SCREENDIR", screens.c_str());
  testing_support::PtyTerminal::Options options;
  options.environment.push_back("SCREENDIR=" + screens);
  testing_support::PtyTerminal server(options);  // the session ends with it
  server.start({testing_support::program_path("screen"), "-D", "-m", "-S", "late", "sh", "-c",
                "echo THE USER SCREEN; exec sleep 600"});
  std::string session;
  ASSERT_TRUE(server.wait_until([&] {
    session = screen_session_in(screens);
    return !session.empty();
  }));
  ScreenSources s = no_sources(folder);
  s.screen_session = session;
  s.time_limit_ns = 250 * kMs;
  const pid_t server_pid = std::stoi(session);
  const std::string log = folder.path() + "/path";
  s.screen_program = folder.program("screen", "for last; do :; done; echo \"$last\" > '" + log + "'\n"
                                              "kill -STOP " + std::to_string(server_pid) + "\n"
                                              "exec '" + testing_support::program_path("screen") + "' \"$@\"");
  EXPECT_FALSE(platform::screen_read_back(-1, s).capture);
  std::ifstream in(log);
  std::string path;
  std::getline(in, path);
  const std::string hardcopies = path.substr(0, path.rfind('/'));
  ASSERT_FALSE(hardcopies.empty());
  EXPECT_NE(symlink(theirs.c_str(), hardcopies.c_str()), 0) << "the folder's name is free while screen is stopped";
  kill(server_pid, SIGCONT);
  const std::string in_theirs = theirs + path.substr(path.rfind('/'));
  EXPECT_TRUE(server.wait_until([&] { return access(path.c_str(), F_OK) == 0 || access(in_theirs.c_str(), F_OK) == 0; }))
      << "the late copy is written";
  EXPECT_EQ(access(in_theirs.c_str(), F_OK), -1) << "the user's screen is in someone else's folder";
  std::ifstream copy(path);
  std::string first_line;
  std::getline(copy, first_line);
  EXPECT_EQ(first_line, "THE USER SCREEN");
}

// The hardcopy folder is used only when it is the user's own and closed to
// everyone else; a name planted before the run (a symlink to another
// folder, a folder others may enter, another user's folder, a file) keeps
// screen from being asked at all. Where XDG_RUNTIME_DIR is set the folder is
// made there.
TEST(ScreenSources, AHardcopyFolderThatIsNotTheUsersOwnIsNeverUsed) {
  struct Case {
    const char* name;
    const char* plant;  // shell commands run on the folder's name "$1"; nullptr: nothing planted
    bool runtime;       // XDG_RUNTIME_DIR set (to a folder of the test's)
    bool read;
  };
  const bool root = geteuid() == 0;
  for (const Case& c : {Case{"made in the temporary folder", nullptr, false, true},
                        Case{"made in the runtime folder", nullptr, true, true},
                        Case{"a symlink to another folder", "mkdir \"$1.real\"; chmod 700 \"$1.real\"; ln -s \"$1.real\" \"$1\"",
                             false, false},
                        Case{"a folder others may enter", "mkdir -m 755 \"$1\"", false, false},
                        Case{"a file", ": > \"$1\"", false, false},
                        Case{"another user's folder", root ? "mkdir -m 700 \"$1\"; chown 65534 \"$1\"" : nullptr, false, !root}}) {
    SCOPED_TRACE(c.name);
    Folder folder;
    ScreenSources s = no_sources(folder);
    s.screen_session = "1.s";
    if (c.runtime) s.runtime_folder = folder.path();
    const std::string name = c.runtime ? folder.path() + "/memoban" : folder.path() + "/memoban-" + std::to_string(geteuid());
    if (c.plant) {
      ASSERT_EQ(std::system(("sh -c '" + std::string(c.plant) + "' sh '" + name + "'").c_str()), 0);
    }
    const std::string asked = folder.path() + "/asked";
    s.screen_program = folder.program("screen", ": > '" + asked + "'; seq 25 > \"$5\"");
    const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
    EXPECT_EQ(access(asked.c_str(), F_OK) == 0, c.read) << "screen is asked only to write into the user's own folder";
    if (!c.read) {
      EXPECT_FALSE(back.capture);
    }
  }
}

// A console image of 2 x 3 cells.
std::string console_image() { return std::string("\x02\x03\x00\x01", 4) + "A\x1e" "B\x1e" "C\x1e" "d\x07" "e\x07" "f\x07"; }

TEST(ScreenSources, EachFailingSourceFallsThroughToTheNextAndTheLastToNothing) {
  struct Case {
    const char* name;
    const char* tmux_body;   // nullptr: no tmux
    const char* screen_body; // nullptr: no screen
    bool console;
    char first;              // the first cell read back; 0: nothing
    bool gnu_screen;
  };
  for (const Case& c : {
           Case{"tmux answers", kTmuxReply, "exit 1", true, 'a', false},
           Case{"tmux too slow", "sleep 5", nullptr, true, 'A', false},
           Case{"tmux garbage", "echo garbage", nullptr, true, 'A', false},
           Case{"tmux cut off", "printf '0 0 4 3\\nab\\n'", nullptr, true, 'A', false},
           Case{"tmux missing, screen fails", "", "exit 1", true, 'A', true},
           Case{"screen writes no copy", nullptr, "exit 0", true, 'A', true},
           Case{"nothing answers", "exit 1", "exit 1", false, 0, true},
       }) {
    SCOPED_TRACE(c.name);
    Folder folder;
    ScreenSources s = no_sources(folder);
    s.time_limit_ns = 200 * kMs;
    if (c.tmux_body) {
      s.tmux_pane = "%1";
      s.tmux_program = *c.tmux_body ? folder.program("tmux", c.tmux_body) : folder.path() + "/missing-tmux";
    }
    if (c.screen_body) {
      s.screen_session = "1.s";
      s.screen_program = folder.program("screen", c.screen_body);
    }
    if (c.console) s.vcsa_path = folder.write("vcsa", console_image());
    const auto begin = std::chrono::steady_clock::now();
    const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(back.inside_gnu_screen, c.gnu_screen);
    if (c.first == 0) {
      EXPECT_FALSE(back.capture);
    } else {
      ASSERT_TRUE(back.capture);
      EXPECT_EQ(back.capture->at(1, 1).ch, c.first);
    }
  }
}

TEST(ScreenSources, TheConsoleImageIsTheVcsaOfAVirtualConsoleOnly) {
  struct Case {
    const char* tty;
    const char* image;  // "": none
  };
  for (Case c : {Case{"/dev/tty1", "/dev/vcsa1"}, Case{"/dev/tty63", "/dev/vcsa63"}, Case{"/dev/tty", ""},
                 Case{"/dev/ttyS0", ""}, Case{"/dev/pts/3", ""}, Case{"/dev/tty1x", ""}, Case{"", ""}}) {
    SCOPED_TRACE(c.tty);
    EXPECT_EQ(platform::console_image_path(c.tty), c.image);
  }
}

TEST(ScreenSources, AShortConsoleImageGivesNothing) {
  Folder folder;
  ScreenSources s = no_sources(folder);
  s.vcsa_path = folder.write("vcsa", console_image().substr(0, 9));
  EXPECT_FALSE(platform::screen_read_back(-1, s).capture);
  s.vcsa_path = folder.write("vcsa", console_image());
  const platform::ScreenReadBack back = platform::screen_read_back(-1, s);
  ASSERT_TRUE(back.capture);
  EXPECT_EQ(back.capture->at(2, 3), (platform::Cell{'f', 7}));
  EXPECT_EQ(back.capture->cursor_row, 2);
  EXPECT_EQ(back.capture->cursor_column, 1);
}

}  // namespace
