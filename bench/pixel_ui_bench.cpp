// The app's first picture drawn on the CPU: the shipped consent screen (and
// the app menu, with its sprites) at 1280 x 720 as the app builds it, drawn
// into a window-sized buffer by drawUiPixels, against filling the same
// buffer with one value (memset) in the same run. The counters say how many
// triangles the screen has and how many times the fill's time the drawing
// takes (x_fill: the fastest drawing over the fastest of 300 fills).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "ShippedScene.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/PixelUi.h"
#include "engine/render/Screen.h"
#include "engine/render/UiBuilder.h"

namespace {

using namespace tw;

constexpr int kW = 1280, kH = 720;
using Clock = std::chrono::steady_clock;

struct ShellScreen {
  std::unique_ptr<Engine> engine;
  FontAtlas font;
  FrameBuilder scene;
  UiBuilder ui{font};
  RenderFrame frame;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4);

  explicit ShellScreen(const char* name) {
    Log::setStderr(false);
    Screen::setSize(kW, kH);
    engine = bench::loadShippedScene(name);
    engine->runFrame(0, 1.0 / 60);
    std::string err;
    font.addDefaultFonts(err);
    frame.font = &font;
    scene.build(*engine, frame, kW, kH);
    ui.build(frame);
  }
};

void BM_FillBaseline(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(pixels.data(), value++, pixels.size());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillBaseline)->Unit(benchmark::kMicrosecond);

// Seconds a fill of the buffer takes: the best of a few hundred.
double fillSeconds(std::vector<uint8_t>& pixels) {
  double best = 1e9;
  for (int i = 0; i < 300; ++i) {
    auto t0 = Clock::now();
    std::memset(pixels.data(), i, pixels.size());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void drawScreen(benchmark::State& state, const char* name, PixelOrder order) {
  ShellScreen s(name);
  bool drawn = true;
  double best = 1e9;
  for (auto _ : state) {
    auto t0 = Clock::now();
    drawn = drawUiPixels(s.frame, s.pixels.data(), 4 * kW, order) && drawn;
    benchmark::DoNotOptimize(s.pixels.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["x_fill"] = best / fillSeconds(s.pixels);
  if (!drawn) state.SkipWithError("the screen has 3D views");
  state.counters["triangles"] = static_cast<double>(s.frame.ui.size() / 3);
  state.counters["batches"] = static_cast<double>(s.frame.uiBatches.size());
}

void BM_ConsentScreen(benchmark::State& state) {
  drawScreen(state, "Consent", state.range(0) ? PixelOrder::Bgrx : PixelOrder::Rgba);
}
BENCHMARK(BM_ConsentScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_AppMenuScreen(benchmark::State& state) {
  drawScreen(state, "AppMenu", PixelOrder::Bgrx);
}
BENCHMARK(BM_AppMenuScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
