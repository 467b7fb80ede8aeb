// Terminal bytes per saver cycle: the real saver loop run on the fake
// platform's virtual clock, every frame it presents sent through the real
// renderer. A cycle is one box wiped and the next one drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "app/saver.h"
#include "console/run_program.h"
#include "platform/fake/fake_platform.h"
#include "platform/terminal/output/renderer.h"
#include "tests/support/terminal/capability_sets.h"

namespace {

constexpr int kCycles = 50;

// The fake platform, with the renderer counting what a terminal would receive.
class RenderingPlatform : public platform::FakePlatform {
 public:
  explicit RenderingPlatform(platform::RenderOptions options) : renderer_(options) {}
  void display_present(const platform::DisplayFrame& frame) override {
    FakePlatform::display_present(frame);
    std::string out;
    renderer_.render(frame, out);
    frame_bytes.push_back(out.size());
  }
  void display_scrolled(int top, int bottom) override { renderer_.note_scroll(top, bottom); }
  void display_beep() override { renderer_.beep(); }
  std::vector<size_t> frame_bytes;

 private:
  platform::Renderer renderer_;
};

void BM_SaverCycle(benchmark::State& state) {
  // Not 'm': a message of one M is the monochrome switch.
  const std::string message(static_cast<size_t>(state.range(0)), 'x');
  const platform::RenderOptions options = testing_support::render_options(
      true, state.range(1) ? testing_support::capabilities_truecolor() : testing_support::capabilities_full());
  double bytes_per_cycle = 0;
  for (auto _ : state) {
    RenderingPlatform fake(options);
    fake.set_time_of_day(9, 30, 15, 25);
    // Every pause runs its full time; the key comes during the last one.
    fake.add_character('k', static_cast<int64_t>(kCycles * 4.0096 * platform::FakePlatform::kSecond));
    console::RunProgram(fake, {message}, app::MainRoutine);
    // Frame 0 is the first paint of the whole screen; the last the hand-back.
    size_t total = 0;
    for (size_t i = 1; i + 1 < fake.frame_bytes.size(); ++i) total += fake.frame_bytes[i];
    bytes_per_cycle = static_cast<double>(total) / static_cast<double>(fake.frame_bytes.size() - 2);
  }
  state.counters["bytes_per_cycle"] = bytes_per_cycle;
  state.SetLabel(state.range(1) ? "truecolor" : "16-colour");
}
BENCHMARK(BM_SaverCycle)->ArgsProduct({{1, 13, 72}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
