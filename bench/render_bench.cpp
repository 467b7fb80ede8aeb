// Bytes the renderer sends per frame for the frames a run is made of: a box
// that moves, a full repaint, a scroll of the text window. Time is reported
// too, but the counters are the point: every byte is terminal traffic.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/output/renderer.h"
#include "tests/support/terminal/capability_sets.h"
#include "tests/support/page.h"

namespace {

using platform::Cell;
using platform::kColumns;
using platform::RenderOptions;

const RenderOptions kOptions[] = {testing_support::render_options(true, testing_support::capabilities_full()),
                                   testing_support::render_options(true, testing_support::capabilities_truecolor()),
                                   testing_support::render_options(false, testing_support::capabilities_none())};
const char* const kOptionNames[] = {"utf8 16-colour", "utf8 truecolor", "ascii 16-colour, no bce"};

// Pages of white-on-black blanks.
using testing_support::Page;
const Cell kBlank{32, 0x0F};

// A page holding one 15-wide, 3-row double-framed box with a message.
Page box_page(int top, int left, uint8_t attr) {
  constexpr int kWidth = 15;
  Page page(kBlank);
  const uint8_t corners[2][2] = {{201, 187}, {200, 188}};
  for (int edge = 0; edge < 2; ++edge) {
    const int row = top + 2 * edge;
    page.at(row, left) = Cell{corners[edge][0], attr};
    page.at(row, left + kWidth - 1) = Cell{corners[edge][1], attr};
    for (int c = left + 1; c < left + kWidth - 1; ++c) page.at(row, c) = Cell{205, attr};
  }
  page.at(top + 1, left) = Cell{186, attr};
  page.at(top + 1, left + kWidth - 1) = Cell{186, attr};
  page.write(top + 1, left + 1, " AWAY A BIT", attr);
  return page;
}

// A page of text lines in rows 1-24 and a status line in row 25.
Page text_page() {
  Page page(kBlank);
  for (int row = 1; row <= 24; ++row) {
    page.write(row, 1, "Line " + std::to_string(row) + ": the quick brown fox jumps over the lazy dog", 0x07);
  }
  page.write(25, 1, " F1 Help   F2 Save   F3 Quit ", 0x70);
  return page;
}

// Counts the bytes of the frames one benchmark renders.
struct ByteMeter {
  platform::Renderer renderer;
  std::string out;
  size_t bytes = 0, frames = 0;

  explicit ByteMeter(const benchmark::State& state) : renderer(kOptions[state.range(0)]) {}

  void render(const Page& page) {
    out.clear();
    renderer.render(page.frame(), out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }

  // Names the run by its options and reports the bytes per frame.
  void report(benchmark::State& state) const {
    state.SetLabel(kOptionNames[state.range(0)]);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames ? frames : 1);
  }
};

// (1) The saver's typical frame: the old box wiped, the new one drawn.
void BM_RenderBoxMove(benchmark::State& state) {
  ByteMeter meter(state);
  const Page pages[2] = {box_page(4, 9, 0x1E), box_page(17, 55, 0x4F)};
  meter.render(pages[0]);
  meter.bytes = meter.frames = 0;
  for (auto _ : state) meter.render(pages[(meter.frames + 1) % 2]);
  meter.report(state);
}
BENCHMARK(BM_RenderBoxMove)->DenseRange(0, 2);

// (2) A repaint of everything (start, resize, resume) of a page of text.
void BM_RenderFullRepaint(benchmark::State& state) {
  ByteMeter meter(state);
  const Page page = text_page();
  for (auto _ : state) {
    meter.renderer.invalidate();
    meter.render(page);
  }
  meter.report(state);
}
BENCHMARK(BM_RenderFullRepaint)->DenseRange(0, 2);

// (3) Rows 1-24 scroll up one row and a new line of text appears in row 24.
void BM_RenderScroll(benchmark::State& state) {
  ByteMeter meter(state);
  Page page = text_page();
  meter.render(page);
  meter.bytes = meter.frames = 0;
  for (auto _ : state) {
    std::copy(page.cells.begin() + kColumns, page.cells.begin() + 24 * kColumns, page.cells.begin());
    std::fill(page.cells.begin() + 23 * kColumns, page.cells.begin() + 24 * kColumns, Cell{32, 0x07});
    page.write(24, 1, "Line " + std::to_string(25 + meter.frames) + ": the quick brown fox jumps over the lazy dog",
               0x07);
    meter.renderer.note_scroll(1, 24);
    meter.render(page);
  }
  meter.report(state);
}
BENCHMARK(BM_RenderScroll)->DenseRange(0, 2);

// The user's screens a write-back puts back: a page of text on 80 x 25;
// a 200 x 60 terminal of text lines, each line in colours of its own, around
// it; a 250 x 120 one whose every cell differs in colour from its neighbour.
struct UserScreen {
  const char* name;
  int rows, columns;
  bool cell_colours;  // every cell in colours other than its neighbour's; false: a colour per line
};
constexpr UserScreen kUserScreens[] = {
    {"80x25 page of text", 25, 80, false}, {"200x60 text lines", 60, 200, false}, {"250x120 every cell", 120, 250, true}};

// The cells of a user's screen around the text area.
std::vector<Cell> user_screen_cells(const UserScreen& screen) {
  std::vector<Cell> cells(static_cast<size_t>(screen.rows) * static_cast<size_t>(screen.columns));
  const std::string_view text = "the quick brown fox jumps over the lazy dog ";
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t row = i / static_cast<size_t>(screen.columns), column = i % static_cast<size_t>(screen.columns);
    const size_t colour = screen.cell_colours ? column : row;
    cells[i] = Cell{static_cast<uint8_t>(text[column % text.size()]), static_cast<uint8_t>(1 + colour % 14)};
  }
  return cells;
}

// (4) The user's screen written back on a terminal without an alternate
// screen: the bytes the signal handlers must be able to keep.
void BM_RenderWriteBack(benchmark::State& state) {
  ByteMeter meter(state);
  const UserScreen& screen = kUserScreens[state.range(1)];
  const Page page = text_page();
  meter.renderer.resize(screen.rows, screen.columns);
  if (screen.rows != 25) meter.renderer.set_surroundings(screen.rows, screen.columns, user_screen_cells(screen));
  for (auto _ : state) {
    meter.out.clear();
    meter.renderer.render_write_back(page.frame(), 1, 1, meter.out);
    meter.bytes += meter.out.size();
    ++meter.frames;
    benchmark::DoNotOptimize(meter.out.data());
  }
  meter.report(state);
  state.SetLabel(std::string(kOptionNames[state.range(0)]) + ", " + screen.name);
}
BENCHMARK(BM_RenderWriteBack)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
