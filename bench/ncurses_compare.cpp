// Terminal bytes of memoban's renderer side by side with ncurses drawing the
// same pages: the saver's frames from the real program on the fake platform
// (fixed time of day, so the same boxes every run), drawn by the renderer
// for TERM=xterm-256color and by ncurses (newterm on a file standing in for
// the terminal) for the same entry, xterm-direct for 24-bit colour.
// Prints the bytes of both, their ratio and the target for each figure.
// Usage: memoban_ncurses_compare
#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/saver.h"
#include "console/run_program.h"
#include "platform/cp437.h"
#include "platform/fake/fake_platform.h"
#include "platform/terminal/output/renderer.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/output/terminal_modes.h"

namespace {

using platform::Cell;
using platform::kColumns;
using platform::kRows;

// The frames the saver presents for a message: the first one, then one per cycle.
std::vector<std::vector<Cell>> saver_frames(const std::string& message, int cycles) {
  platform::FakePlatform fake;
  fake.set_time_of_day(9, 30, 15, 25);
  // Every pause runs its full time; the key comes during the last one.
  fake.add_character('k', static_cast<int64_t>((cycles + 0.5) * 4.0096 * platform::FakePlatform::kSecond));
  console::RunProgram(fake, {message}, app::MainRoutine);
  std::vector<std::vector<Cell>> frames;
  for (const auto& frame : fake.frames) frames.push_back(frame.cells);
  return frames;
}

// --- memoban ------------------------------------------------------------------

// The renderer for an entry, counting what it sends per frame.
class RendererSide {
 public:
  explicit RendererSide(const platform::TerminalCapabilities& caps)
      : renderer_(platform::RenderOptions{true, caps}), enter_(platform::terminal_modes(caps).enter) {}

  // Bytes of the first frame, the program's modes included.
  size_t first(const std::vector<Cell>& cells) { return enter_.size() + frame(cells); }
  // Bytes of one more frame.
  size_t frame(const std::vector<Cell>& cells) {
    std::string out;
    renderer_.render(platform::DisplayFrame{cells, platform::CursorShape::Hidden, 1, 1, 0}, out);
    return out.size();
  }
  // Bytes of the repaint after a resize.
  size_t resize(int rows, int columns, const std::vector<Cell>& cells) {
    renderer_.resize(rows, columns);
    return frame(cells);
  }

 private:
  platform::Renderer renderer_;
  std::string enter_;
};

// --- ncurses ------------------------------------------------------------------

// A PC colour in ncurses' numbers: the ANSI index, or 0xRRGGBB on a direct-colour entry.
int ncurses_colour(int pc_colour, bool direct) {
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  static constexpr int kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return direct ? kRgb[pc_colour] : kAnsi[pc_colour];
}

// ncurses on a file standing in for the terminal, counting what it writes.
class NcursesSide {
 public:
  NcursesSide(const char* term, bool direct) : direct_(direct) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm(term, out_, in_);
    start_color();
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 16; ++bg) init_extended_pair(pair_of(fg, bg), ncurses_colour(fg, direct_), ncurses_colour(bg, direct_));
    }
    curs_set(0);
    leaveok(stdscr, TRUE);  // the cursor is hidden: left where it is, as the renderer does
  }
  ~NcursesSide() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }
  NcursesSide(const NcursesSide&) = delete;
  NcursesSide& operator=(const NcursesSide&) = delete;

  // Bytes of the first frame, set-up included.
  size_t first(const std::vector<Cell>& cells) { return frame(cells); }
  // Bytes of one more frame: the whole page drawn, ncurses sends what changed.
  size_t frame(const std::vector<Cell>& cells) {
    const int rows = LINES, columns = COLS;
    const int row_offset = std::max(0, (rows - kRows) / 2), column_offset = std::max(0, (columns - kColumns) / 2);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const int mr = row - row_offset, mc = column - column_offset;
        const bool inside = mr >= 0 && mr < kRows && mc >= 0 && mc < kColumns;
        cell_put(row, column, inside ? cells[static_cast<size_t>(mr * kColumns + mc)] : Cell{32, 0});
      }
    }
    wnoutrefresh(stdscr);
    doupdate();
    return written();
  }
  // Bytes of the repaint after a resize.
  size_t resize(int rows, int columns, const std::vector<Cell>& cells) {
    resizeterm(rows, columns);
    return frame(cells);
  }

 private:
  static int pair_of(int fg, int bg) { return 1 + fg + 16 * bg; }

  // Puts one model cell into the window.
  void cell_put(int row, int column, Cell cell) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(cell.ch == 0 ? U' ' : platform::cp437_to_unicode(cell.ch)), 0};
    int pair = pair_of(cell.attr & 15, (cell.attr >> 4) & 7);
    cchar_t c{};
    setcchar(&c, glyph, (cell.attr & 0x80) ? A_BLINK : A_NORMAL, 0, &pair);
    mvwadd_wch(stdscr, row, column, &c);  // ERR at the bottom-right corner, but the cell is kept
  }

  // Bytes written since the last call.
  size_t written() {
    struct stat st {};
    fstat(fileno(out_), &st);
    const size_t now = static_cast<size_t>(st.st_size);
    const size_t bytes = now - counted_;
    counted_ = now;
    return bytes;
  }

  bool direct_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  size_t counted_ = 0;
};

// --- the figures ----------------------------------------------------------------

struct Row {
  std::string figure;
  size_t memoban, ncurses;
  double target;  // the ratio it must stay at or below; 0: none
};

// A message of `length` characters, as a user might type it (a run of one
// letter would flatter a renderer that repeats glyphs).
std::string message_of(size_t length) {
  static const std::string kText =
      "HELLO WORLD;GONE TO THE CANTEEN FOR LUNCH, BACK BEFORE TWO. PLEASE LEAVE A NOTE ON THE DESK";
  return kText.substr(0, length);
}

// The first frame, three cycles and a resize for a message, on both sides;
// returns memoban's bytes per cycle.
template <typename Memoban, typename Ncurses>
std::vector<size_t> run_message(const std::string& name, size_t length, Memoban& memoban, Ncurses& ncurses,
                                double cycle_target, std::vector<Row>& rows, bool first_and_resize) {
  const auto frames = saver_frames(message_of(length), 4);
  const size_t first_m = memoban.first(frames[0]), first_n = ncurses.first(frames[0]);
  if (first_and_resize) rows.push_back({"first frame on a blank terminal", first_m, first_n, 0.5});
  std::vector<size_t> cycles;
  for (size_t cycle = 1; cycle <= 3 && cycle + 1 < frames.size(); ++cycle) {
    cycles.push_back(memoban.frame(frames[cycle]));
    rows.push_back({name + ", cycle " + std::to_string(cycle), cycles.back(), ncurses.frame(frames[cycle]),
                    cycle_target});
  }
  if (first_and_resize) {
    rows.push_back({"repaint after a resize to 132 x 43", memoban.resize(43, 132, frames[3]),
                    ncurses.resize(43, 132, frames[3]), 0});
  }
  return cycles;
}

// The mean of some byte counts.
double mean(const std::vector<size_t>& values) {
  double sum = 0;
  for (size_t v : values) sum += static_cast<double>(v);
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  unsetenv("COLORTERM");
  const platform::TerminalCapabilities xterm = platform::capabilities_read("xterm-256color", nullptr);
  platform::TerminalCapabilities xterm_truecolor = xterm;
  xterm_truecolor.truecolor = true;
  std::vector<Row> rows;
  struct Message {
    size_t length;
    double target;
  };
  std::vector<size_t> ansi_cycles, truecolor_cycles;
  for (const Message m : {Message{1, 0}, Message{11, 0.5}, Message{13, 0}, Message{72, 0.3}}) {
    RendererSide memoban(xterm);
    NcursesSide ncurses("xterm-256color", false);
    auto cycles = run_message(std::to_string(m.length) + "-character message", m.length, memoban, ncurses, m.target,
                              rows, m.length == 11);
    if (m.length == 11) ansi_cycles = cycles;
  }
  {
    RendererSide memoban(xterm_truecolor);
    NcursesSide ncurses("xterm-direct", true);
    truecolor_cycles = run_message("24-bit colour, 11-character message", 11, memoban, ncurses, 0, rows, false);
  }
  std::printf("%-46s %9s %9s %7s  %s\n", "figure", "memoban", "ncurses", "ratio", "target");
  bool all_met = true;
  for (const Row& row : rows) {
    const double ratio = static_cast<double>(row.memoban) / static_cast<double>(row.ncurses);
    const bool met = row.target == 0 || ratio <= row.target;
    all_met = all_met && met;
    std::printf("%-46s %7zu B %7zu B %7.2f  %s\n", row.figure.c_str(), row.memoban, row.ncurses, ratio,
                row.target == 0 ? "" : (std::string(met ? "<= " : "MISSED <= ") + std::to_string(row.target).substr(0, 3)).c_str());
  }
  const double added = mean(truecolor_cycles) - mean(ansi_cycles);
  const bool added_met = added <= 25;
  std::printf("%-46s %7.1f B per cycle            %s\n", "24-bit colour adds (11 characters)", added,
              added_met ? "<= 25 B" : "MISSED <= 25 B");
  return all_met && added_met ? 0 : 1;
}
