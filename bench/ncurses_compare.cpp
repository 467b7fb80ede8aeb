// Terminal bytes of memoban's renderer beside a fair ncurses baseline and
// the floor. The saver's frames come from the real program on the fake
// platform (fixed time of day, so the same boxes in every run); memoban's
// renderer draws them, the curses saver of curses_saver.cpp draws the same
// boxes (one page colour, erase() and the box each cycle, resizeterm on a
// resize), and the floor search finds the shortest bytes for each cycle,
// twice: as any terminal that counts REP right would take them, and keeping
// the renderer's rule that nothing after a REP counts on how far it went
// (the legal floor, which the targets judge against).
// Every frame of all three is read back through libvterm and compared cell
// by cell: a difference fails the run, as does a missed target.
// Usage: memoban_ncurses_compare [--dump]   (--dump: every frame's bytes, escaped)
#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bench/byte_floor.h"
#include "bench/curses_saver.h"
#include "bench/saver_boxes.h"
#include "bench/vterm_picture.h"
#include "platform/cp437.h"
#include "platform/terminal/output/renderer.h"
#include "platform/terminal/capabilities/carrier_facts.h"
#include "platform/terminal/capabilities/terminal_capabilities.h"
#include "platform/terminal/capabilities/terminal_queries.h"
#include "platform/terminal/output/terminal_modes.h"

namespace {

using bench::Frame;
using platform::kColumns;
using platform::kRows;

constexpr int kCycles = 4;
constexpr int kResizeRows = 43, kResizeColumns = 132;
bool dump = false;

// Prints bytes with the controls spelled out, for --dump.
void dump_bytes(const char* side, const std::string& bytes) {
  if (!dump) return;
  std::printf("  %-8s %4zu B  ", side, bytes.size());
  for (unsigned char c : bytes) {
    if (c == 0x1b) std::printf("\\e");
    else if (c < 0x20) std::printf("^%c", c + 64);
    else std::putchar(c);
  }
  std::putchar('\n');
}

// --- memoban --------------------------------------------------------------------

// The capabilities the program gives itself on this entry, on the terminal
// the entry is for, once that has answered the start-up queries as the
// real one does (the carriers' notes): xterm repeats every glyph; tmux 3.3a
// (TMUX set) repeats ASCII and gets its facts; GNU screen 4.09 repeats
// nothing; vt100 and the Linux console repeat nothing.
platform::TerminalCapabilities memoban_capabilities(const char* term, bool truecolor) {
  const std::string_view name = term;
  platform::QueryFindings shown;
  if (name.starts_with("xterm")) shown.repeat_ascii = shown.repeat_other = true;
  if (name.starts_with("tmux")) shown.repeat_ascii = true, shown.version = "tmux 3.3a";
  if (name.starts_with("screen")) shown.secondary_id = 83, shown.secondary_version = 40900;
  return platform::capabilities_shown(platform::capabilities_read(term, truecolor ? "truecolor" : nullptr), shown);
}

// memoban's renderer on one entry, sent what TerminalDisplay sends.
class MemobanSide {
 public:
  explicit MemobanSide(const platform::TerminalCapabilities& caps)
      : caps_(caps), renderer_(platform::RenderOptions{true, caps, std::nullopt}), modes_(platform::terminal_modes(caps)) {}

  // The first frame, the program's modes included.
  std::string first(const Frame& cells) {
    renderer_.invalidate();
    renderer_.note_cursor_hidden();  // the modes hide it
    return modes_.enter + frame(cells);
  }
  std::string frame(const Frame& cells) {
    std::string out;
    renderer_.render(platform::DisplayFrame{cells, platform::CursorShape::Hidden, 1, 1, 0}, out);
    return out;
  }
  std::string resize(int rows, int columns, const Frame& cells) {
    renderer_.resize(rows, columns);
    return frame(cells);
  }
  // The modes undone and, without an alternate screen, the blank page the
  // saver started on written back (no screen is read back here).
  std::string hand_back() {
    std::string out = modes_.leave;
    if (caps_.alternate_screen) return out;
    renderer_.note_modes_left();
    const std::vector<platform::Cell> blank(platform::kCellCount);
    renderer_.render_write_back(platform::DisplayFrame{blank, platform::CursorShape::Hidden, 1, 1, 0}, 1, 1, out);
    return out;
  }

 private:
  platform::TerminalCapabilities caps_;
  platform::Renderer renderer_;
  platform::TerminalModes modes_;
};

// --- the curses saver -----------------------------------------------------------

// The curses saver on a file standing in for the terminal, counting what it writes.
class CursesSide {
 public:
  explicit CursesSide(const char* term) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm(term, out_, in_);
    saver_ = new bench::CursesSaver(bench::curses_colours());
  }
  ~CursesSide() {
    delete saver_;
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }
  CursesSide(const CursesSide&) = delete;
  CursesSide& operator=(const CursesSide&) = delete;

  std::string first(const Frame& cells) { return frame(cells); }
  std::string frame(const Frame& cells) {
    draw_box(cells, [this](const bench::CursesBox& box) { saver_->draw(box); });
    return written();
  }
  std::string resize(int rows, int columns, const Frame& cells) {
    (void)cells;
    saver_->resize(rows, columns);
    return written();
  }
  std::string hand_back() {
    endwin();
    return written();
  }

 private:
  template <typename Draw>
  void draw_box(const Frame& cells, Draw draw) {
    const std::optional<bench::SaverBox> box = bench::box_of_frame(cells);
    if (!box) return;
    std::wstring text;
    for (uint8_t code : box->text) text += static_cast<wchar_t>(platform::cp437_to_unicode(code));
    draw(bench::CursesBox{box->top, box->left, box->width, box->foreground, box->background, box->double_frame,
                          text.c_str(), static_cast<int>(text.size())});
  }

  // The bytes written since the last call.
  std::string written() {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    std::string bytes(static_cast<size_t>(st.st_size) - counted_, '\0');
    pread(fileno(out_), bytes.data(), bytes.size(), static_cast<off_t>(counted_));
    counted_ = static_cast<size_t>(st.st_size);
    return bytes;
  }

  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  bench::CursesSaver* saver_ = nullptr;
  size_t counted_ = 0;
};

// --- the floor --------------------------------------------------------------------

// What the floor may send: what the terminal does, as memoban has found it.
bench::FloorTerminal floor_terminal(const platform::TerminalCapabilities& caps) {
  bench::FloorTerminal t;
  t.colours = caps.truecolor         ? bench::FloorColours::Direct
              : caps.colours >= 16   ? bench::FloorColours::Sixteen
              : caps.colours >= 8    ? bench::FloorColours::Eight
                                     : bench::FloorColours::None;
  t.back_colour_erase = caps.back_colour_erase;
  t.erase_characters = caps.erase_characters;
  t.erase_line = caps.erase_line;
  t.erase_display = caps.erase_display;
  t.repeat_ascii = caps.repeat_character;
  t.repeat_other = caps.repeat_other;
  t.horizontal_position = caps.horizontal_position;
  t.vertical_position = caps.vertical_position;
  return t;
}

// A model frame as the floor writes it: the glyphs memoban shows in a UTF-8
// locale, a full block as a blank of its colour, no colours without them.
std::vector<bench::FloorCell> floor_cells(const Frame& frame, const bench::FloorTerminal& t) {
  std::vector<bench::FloorCell> cells;
  for (const platform::Cell& cell : frame) {
    bench::FloorCell c{platform::cp437_to_unicode(cell.ch), static_cast<uint8_t>(cell.attr & 15),
                       static_cast<uint8_t>((cell.attr >> 4) & 7)};
    if (cell.ch == 219) c = bench::FloorCell{' ', 0, static_cast<uint8_t>(cell.attr & 15)};
    if (c.glyph == 0 || c.glyph == 0xA0) c.glyph = ' ';
    if (c.glyph == ' ') c.foreground = 0;
    if (t.colours == bench::FloorColours::None) c.foreground = c.background = 0;
    cells.push_back(c);
  }
  return cells;
}

// The floor, frame after frame, from a screen of which nothing is known.
class FloorSide {
 public:
  explicit FloorSide(const bench::FloorTerminal& t)
      : t_(t), shown_(kColumns * kRows, bench::FloorCell{bench::kFloorUnknown, 0, 0}) {}
  std::string frame(const Frame& cells) {
    const std::vector<bench::FloorCell> wanted = floor_cells(cells, t_);
    bench::FloorResult result = bench::floor_encode(t_, kRows, kColumns, shown_, wanted, pen_);
    shown_ = wanted;
    pen_ = result.end;
    return result.bytes;
  }

 private:
  bench::FloorTerminal t_;
  std::vector<bench::FloorCell> shown_;
  bench::FloorPen pen_;
};

// --- one entry --------------------------------------------------------------------

struct Entry {
  const char* term;        // TERM for memoban and the floor
  const char* curses_term; // the entry ncurses drives (xterm-direct for 24-bit colour)
  bool truecolor;
  bool bold_bright;        // the Linux console shows bold as the bright colour
};


// The bytes of each figure of one message on one entry, for all three sides.
struct Figures {
  size_t first[2] = {};            // memoban, curses
  std::vector<size_t> cycles[4];   // memoban, curses, floor, the floor that keeps the REP rule
  size_t resize[2] = {};
  size_t hand_back[2] = {};
  std::vector<std::string> faults;  // pictures that differ
};

// Checks that the pictures agree, noting where not.
void pictures_check(const bench::VtermPicture& reference, const bench::VtermPicture& other, const char* who,
                    const char* reference_name, const std::string& when, Figures& f) {
  const std::string difference = bench::picture_difference(other, reference);
  if (!difference.empty()) {
    f.faults.push_back(std::string(who) + " differs from " + reference_name + " " + when + ", " + difference);
  }
}

Figures entry_run(const Entry& e, size_t length, bool resize) {
  const std::vector<Frame> frames = bench::saver_frames(bench::message_of(length), kCycles);
  const platform::TerminalCapabilities caps = memoban_capabilities(e.term, e.truecolor);
  MemobanSide memoban(caps);
  const bench::FloorTerminal floor_terminal_facts = floor_terminal(caps);
  bench::FloorTerminal legal_terminal_facts = floor_terminal_facts;
  legal_terminal_facts.repeat_reach_trusted = false;
  FloorSide floors[2] = {FloorSide(floor_terminal_facts), FloorSide(legal_terminal_facts)};
  CursesSide curses(e.curses_term);
  bench::VtermPicture seen[4] = {{kRows, kColumns, e.bold_bright}, {kRows, kColumns, e.bold_bright},
                                 {kRows, kColumns, e.bold_bright}, {kRows, kColumns, e.bold_bright}};
  Figures f;
  auto step = [&](const std::string& m, const std::string& c, const std::string& when) {
    dump_bytes("memoban", m);
    dump_bytes("ncurses", c);
    seen[0].feed(m);
    seen[1].feed(c);
    pictures_check(seen[1], seen[0], "memoban", "ncurses", when, f);
  };
  // Both floors' bytes of a frame, each checked against ncurses' picture.
  auto floors_step = [&](const Frame& frame, const std::string& when) {
    size_t sizes[2];
    for (int i = 0; i < 2; ++i) {
      const std::string bytes = floors[i].frame(frame);
      dump_bytes(i == 0 ? "floor" : "legal", bytes);
      seen[2 + i].feed(bytes);
      pictures_check(seen[1], seen[2 + i], i == 0 ? "the floor" : "the legal floor", "ncurses", when, f);
      sizes[i] = bytes.size();
    }
    return std::pair(sizes[0], sizes[1]);
  };
  std::string m = memoban.first(frames[0]), c = curses.first(frames[0]);
  f.first[0] = m.size(), f.first[1] = c.size();
  step(m, c, "after the first frame");
  floors_step(frames[0], "after the first frame");
  for (int cycle = 1; cycle <= kCycles && cycle < static_cast<int>(frames.size()); ++cycle) {
    m = memoban.frame(frames[cycle]), c = curses.frame(frames[cycle]);
    const std::string when = "after cycle " + std::to_string(cycle);
    step(m, c, when);
    const auto [floor_size, legal_size] = floors_step(frames[cycle], when);
    f.cycles[0].push_back(m.size()), f.cycles[1].push_back(c.size());
    f.cycles[2].push_back(floor_size), f.cycles[3].push_back(legal_size);
  }
  if (resize) {
    for (auto& s : seen) s.resize(kResizeRows, kResizeColumns);
    m = memoban.resize(kResizeRows, kResizeColumns, frames[kCycles]);
    c = curses.resize(kResizeRows, kResizeColumns, frames[kCycles]);
    f.resize[0] = m.size(), f.resize[1] = c.size();
    step(m, c, "after the resize");
  }
  f.hand_back[0] = memoban.hand_back().size();
  f.hand_back[1] = curses.hand_back().size();
  return f;
}

// --- the table ----------------------------------------------------------------------

struct Target {
  double ratio = 0;        // memoban / ncurses at most this; 0: none
  double floor_ratio = 0;  // memoban / the legal floor at most this; 0: none
};

bool all_met = true;

size_t sum(const std::vector<size_t>& v) { return std::accumulate(v.begin(), v.end(), size_t{0}); }

std::string joined(const std::vector<size_t>& v) {
  std::string text;
  for (size_t n : v) text += (text.empty() ? "" : " / ") + std::to_string(n);
  return text;
}

// A target's column: the bound, and MISSED where the figure is over it.
std::string target_text(const char* what, double value, double bound) {
  if (bound == 0) return "";
  const bool met = value <= bound + 1e-9;
  all_met = all_met && met;
  char text[48];
  std::snprintf(text, sizeof text, "%s%s <= %.2f  ", met ? "" : "MISSED ", what, bound);
  return text;
}

// A ratio with two decimals; empty where there is nothing to divide by.
std::string ratio_text(double ratio) {
  if (ratio <= 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

// The floors' columns of a row: each floor and memoban's bytes over it.
struct FloorColumns {
  std::string floor, legal;
  double floor_ratio = 0, legal_ratio = 0;
};

void row_print(const std::string& figure, const std::string& memoban, const std::string& curses, double ratio,
               const FloorColumns& floors, const std::string& targets) {
  std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", figure.c_str(), memoban.c_str(), curses.c_str(),
              ratio_text(ratio).c_str(), floors.floor.c_str(), ratio_text(floors.floor_ratio).c_str(),
              floors.legal.c_str(), ratio_text(floors.legal_ratio).c_str(), targets.c_str());
}

void single_print(const std::string& figure, size_t memoban, size_t curses, Target target) {
  const double ratio = static_cast<double>(memoban) / static_cast<double>(curses);
  row_print(figure, std::to_string(memoban) + " B", std::to_string(curses) + " B", ratio, {},
            target_text("ratio", ratio, target.ratio));
}

// A row of cycles, judged against the floor that keeps the renderer's rules.
void cycles_print(const std::string& figure, const Figures& f, Target target) {
  auto over = [&f](int side) { return static_cast<double>(sum(f.cycles[0])) / static_cast<double>(sum(f.cycles[side])); };
  const FloorColumns floors{joined(f.cycles[2]), joined(f.cycles[3]), over(2), over(3)};
  row_print(figure + " (" + std::to_string(f.cycles[0].size()) + ")", joined(f.cycles[0]), joined(f.cycles[1]), over(1),
            floors, target_text("ratio", over(1), target.ratio) + target_text("legal floor", over(3), target.floor_ratio));
}

double mean(const std::vector<size_t>& v) { return v.empty() ? 0 : static_cast<double>(sum(v)) / static_cast<double>(v.size()); }

// The targets of one entry's rows.
struct EntryTargets {
  Target first;
  Target cycles[3];  // 1, 11 and 72 characters
};

std::vector<std::string> faults;

void entry_print(const Entry& e, const EntryTargets& targets) {
  const std::string name = std::string("TERM=") + e.term;
  const size_t lengths[3] = {1, 11, 72};
  Figures figures[3];
  for (int i = 0; i < 3; ++i) {
    if (dump) std::printf("%s, %zu characters\n", name.c_str(), lengths[i]);
    figures[i] = entry_run(e, lengths[i], lengths[i] == 11);
    faults.insert(faults.end(), figures[i].faults.begin(), figures[i].faults.end());
  }
  const Figures& f = figures[1];
  single_print(name + ", first frame (11 characters)", f.first[0], f.first[1], targets.first);
  for (int i = 0; i < 3; ++i) {
    cycles_print(name + ", " + std::to_string(lengths[i]) + "-character cycles", figures[i], targets.cycles[i]);
  }
  single_print(name + ", repaint after a resize to 132 x 43", f.resize[0], f.resize[1], {});
  single_print(name + ", hand-back", f.hand_back[0], f.hand_back[1], {});
}

// What 24-bit colour adds to an 11-character cycle.
void truecolor_print(double bound) {
  const Figures ansi = entry_run(Entry{"xterm-256color", "xterm-256color", false, false}, 11, false);
  const Figures direct = entry_run(Entry{"xterm-256color", "xterm-direct2", true, false}, 11, false);
  faults.insert(faults.end(), direct.faults.begin(), direct.faults.end());
  cycles_print("TERM=xterm-256color COLORTERM=truecolor (ncurses: xterm-direct2), 11-character cycles", direct, {});
  const double added = mean(direct.cycles[0]) - mean(ansi.cycles[0]);
  char value[32];
  std::snprintf(value, sizeof value, "%.1f B", added);
  row_print("what 24-bit colour adds per 11-character cycle", value, "", 0, {}, target_text("bytes", added, bound));
}

}  // namespace

int main(int argc, char** argv) {
  dump = argc > 1 && std::strcmp(argv[1], "--dump") == 0;
  std::setlocale(LC_ALL, "C.UTF-8");
  unsetenv("COLORTERM");
  std::printf("| Figure | memoban | ncurses | ratio | floor | memoban / floor | legal floor | memoban / legal floor | target |\n"
              "|---|---|---|---|---|---|---|---|---|\n");
  entry_print(Entry{"xterm-256color", "xterm-256color", false, false},
              EntryTargets{{0.40, 0}, {{}, {0.45, 1.10}, {0.25, 1.05}}});
  truecolor_print(25);
  entry_print(Entry{"screen-256color", "screen-256color", false, false}, EntryTargets{{}, {{}, {0.7, 0}, {}}});
  // Inside tmux, where memoban runs most (it is tmux's lock command).
  entry_print(Entry{"tmux-256color", "tmux-256color", false, false}, EntryTargets{{0.2, 0}, {{}, {0.5, 0}, {}}});
  entry_print(Entry{"vt100", "vt100", false, false}, EntryTargets{{1.0, 0}, {}});
  entry_print(Entry{"linux", "linux", false, true}, EntryTargets{});
  for (const std::string& fault : faults) std::printf("PICTURE: %s\n", fault.c_str());
  if (!faults.empty()) std::printf("the pictures differ: the comparison is not of the same pages\n");
  if (!all_met) std::printf("a target is missed\n");
  return all_met && faults.empty() ? 0 : 1;
}
