// The saver as a plain curses program, the baseline of the whole-program
// figures (start-up, key to exit, peak memory): the message in a box that
// jumps to a random place every 4 seconds until a key is pressed.
// Usage: memoban_curses_saver MESSAGE...
#include <curses.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <unistd.h>

#include "bench/curses_saver.h"

namespace {

constexpr int kLongest = 72;

// The arguments joined by blanks, upper case, cut to 72 characters.
int message_read(int argc, char** argv, wchar_t* text) {
  int length = 0;
  for (int i = 1; i < argc && length < kLongest; ++i) {
    wchar_t word[kLongest + 1];
    const size_t count = mbstowcs(word, argv[i], kLongest);
    if (count == static_cast<size_t>(-1)) continue;
    if (length > 0) text[length++] = L' ';
    for (size_t j = 0; j < count && length < kLongest; ++j) text[length++] = static_cast<wchar_t>(towupper(word[j]));
  }
  return length;
}

// A box at a random place in random colours, as the saver draws them.
bench::CursesBox box_random(const wchar_t* text, int length) {
  bench::CursesBox box;
  box.top = 1 + std::rand() % 21;
  box.left = 1 + std::rand() % (75 - length);
  box.width = length + 4;
  box.foreground = 8 + std::rand() % 8;
  box.background = std::rand() % 8;
  box.double_frame = std::rand() % 2 == 1;
  box.text = text;
  box.length = length;
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  wchar_t text[kLongest + 1] = {};
  const int length = message_read(argc, argv, text);
  std::srand(static_cast<unsigned>(std::time(nullptr) ^ getpid()));
  initscr();
  bench::CursesSaver saver(bench::curses_colours());
  timeout(4000);
  for (;;) {
    saver.draw(box_random(text, length));
    int key = getch();
    while (key == KEY_RESIZE) {
      saver.resize(LINES, COLS);
      key = getch();
    }
    if (key != ERR) break;
  }
  endwin();
  return 0;
}
