// Runtime core: cost of the every-frame hook dispatch against a plain loop of
// virtual calls, heap allocations of steady-state frames, and the cost of
// loading a large scene against parsing its JSON text alone. Each figure that
// has a target is a ratio of two measurements taken side by side in the same
// iterations, so that a busy machine moves both alike.
//
//   build-x/bench/core_bench --benchmark_filter='Ratio|Allocations'
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- components ---------------------------------------------------------------

class Spinner : public Component {
 public:
  int turns = 0;
  // Kept out of line so that the plain loop makes a real call, as the engine's does.
  [[gnu::noinline]] void onUpdate() override { ++turns; }
  TW_REFLECT(Spinner, Component) { TW_FIELD(turns); }
};

// Steady play: moves each frame, a repeating delayed call, a routine that
// waits for frames and seconds, and short routines started now and then.
class Worker : public Component {
 public:
  int beats = 0;
  int steps = 0;
  void onUpdate() override {
    transform().setPosition(transform().position() + Vec3{0.01f, 0, 0});
    if (++frameNo % 97 == 0) startRoutine(flash());
  }
  void Beat() { ++beats; }
  Routine loop() {
    for (;;) {
      ++steps;
      co_await NextFrame{};
      co_await WaitSeconds{0.03};
    }
  }
  Routine flash() {
    for (int i = 0; i < 3; ++i) co_await NextFrame{};
  }
  TW_REFLECT(Worker, Component) {
    TW_FIELD(beats);
    TW_OP(Beat);
  }

 private:
  int frameNo = 0;
};

class Mover : public Component {
 public:
  float speed = 1;
  Vec3 direction{0, 0, 1};
  TW_REFLECT(Mover, Component) {
    TW_FIELD(speed);
    TW_FIELD(direction);
  }
};

class Labeller : public Component {
 public:
  std::string label;
  int level = 0;
  bool shown = true;
  TW_REFLECT(Labeller, Component) {
    TW_FIELD(label);
    TW_FIELD(level);
    TW_FIELD(shown);
  }
};

class Linker : public Component {
 public:
  Ref<GameObject> target;
  Color tint;
  TW_REFLECT(Linker, Component) {
    TW_FIELD(target);
    TW_FIELD(tint);
  }
};

void registerBenchTypes() {
  TW_REGISTER(Spinner);
  TW_REGISTER(Worker);
  TW_REGISTER(Mover);
  TW_REGISTER(Labeller);
  TW_REGISTER(Linker);
}

struct QuietEngine {
  QuietEngine() {
    Log::setStderr(false);
    engine = std::make_unique<Engine>();
    registerBenchTypes();
  }
  ~QuietEngine() {
    engine.reset();
    Log::setStderr(true);
  }
  void frame() {
    engine->runFrame(static_cast<double>(n) * 0.02, 0.02);
    ++n;
  }
  std::unique_ptr<Engine> engine;
  uint64_t n = 0;
};

// ---- (a) every-frame hook dispatch ---------------------------------------------

constexpr int kSpinners = 10000;

struct SpinnerWorld : QuietEngine {
  SpinnerWorld() {
    for (int i = 0; i < kSpinners; ++i)
      spinners.push_back(engine->createObject("s" + std::to_string(i))->addComponent<Spinner>());
    frame();  // starts
  }
  std::vector<Component*> spinners;
};

[[gnu::noinline]] void plainLoop(Component* const* items, size_t n) {
  for (size_t i = 0; i < n; ++i) items[i]->onUpdate();
}

void BM_FrameWithSpinners(benchmark::State& state) {
  SpinnerWorld w;
  for (auto _ : state) w.frame();
  state.SetItemsProcessed(state.iterations() * kSpinners);
}
BENCHMARK(BM_FrameWithSpinners)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualLoop(benchmark::State& state) {
  SpinnerWorld w;
  for (auto _ : state) plainLoop(w.spinners.data(), w.spinners.size());
  state.SetItemsProcessed(state.iterations() * kSpinners);
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

// A whole frame (every phase, with 10,000 live every-frame hooks) against the
// plain loop over the same objects, alternating within each iteration.
void BM_DispatchRatio(benchmark::State& state) {
  SpinnerWorld w;
  double frame = 0, loop = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.frame();
    auto t1 = Clock::now();
    plainLoop(w.spinners.data(), w.spinners.size());
    auto t2 = Clock::now();
    frame += seconds(t1 - t0);
    loop += seconds(t2 - t1);
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["frame_us"] = frame / n * 1e6;
  state.counters["loop_us"] = loop / n * 1e6;
  state.counters["ratio"] = frame / loop;  // target: at most 1.5
}
BENCHMARK(BM_DispatchRatio)->Unit(benchmark::kMicrosecond);

// ---- (b) steady-state allocations ------------------------------------------------

void BM_SteadyStateAllocations(benchmark::State& state) {
  QuietEngine q;
  constexpr int kObjects = 1000, kFrames = 1000;
  for (int i = 0; i < kObjects; ++i) {
    GameObject* o = q.engine->createObject("w" + std::to_string(i));
    auto* w = o->addComponent<Worker>();
    w->callRepeating("Beat", 0.02 * (i % 7), 0.05 + 0.01 * (i % 3));
    w->startRoutine(w->loop());
  }
  for (int i = 0; i < 200; ++i) q.frame();  // warm: pools, queues and lists reach their size
  uint64_t allocations = 0;
  double elapsed = 0;
  for (auto _ : state) {
    uint64_t before = static_cast<uint64_t>(test::heapAllocations());
    auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) q.frame();
    elapsed += seconds(Clock::now() - t0);
    allocations += static_cast<uint64_t>(test::heapAllocations()) - before;
  }
  double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;  // target: 0
  state.counters["frame_us"] = elapsed / frames * 1e6;
  state.counters["routines"] = static_cast<double>(q.engine->routines().count());
  state.counters["calls"] = static_cast<double>(q.engine->calls().size());
}
BENCHMARK(BM_SteadyStateAllocations)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- (c) scene load against parsing ------------------------------------------------

// A scene source held in memory, so that file reading does not enter the figures.
class TextSource : public ContentSource {
 public:
  std::string label() const override { return "memory"; }
  std::vector<std::string> sceneNames() const override { return {"Big", "Empty"}; }
  bool hasScene(std::string_view name) const override { return name == "Big" || name == "Empty"; }
  std::optional<std::string> readScene(std::string_view name) const override {
    return name == "Big" ? big : std::string(R"({"objects": []})");
  }
  std::string sceneFile(std::string_view name) const override { return std::string(name) + ".json"; }
  std::optional<std::string> readTemplate(std::string_view) const override { return std::nullopt; }
  std::string templateFile(std::string_view name) const override { return std::string(name) + ".json"; }
  std::optional<std::string> readFile(std::string_view) const override { return std::nullopt; }
  std::string big;
};

// 5,000 objects with 3 components each; a fifth of them are children of the
// object before them, and each links to another object by id.
std::string generatedScene(int objects) {
  // Each object's text without its closing brace.
  auto object = [objects](int i) {
    std::string id = std::to_string(i);
    std::string link = std::to_string((i * 7919 + 13) % objects);
    return R"({"name": "Object )" + id + R"(", "id": "o)" + id + R"(", "tag": "Untagged", "layer": )" +
           std::to_string(i % 8) + R"(, "position": [)" + std::to_string(i % 100) + ", 0.5, " +
           std::to_string(i / 100) + R"(], "rotation": [0, )" + std::to_string(i % 360) +
           R"(, 0], "components": [)" + R"({"type": "Mover", "fields": {"speed": )" +
           std::to_string(1 + i % 5) + R"(.25, "direction": [0, 0, 1]}}, )" +
           R"({"type": "Labeller", "fields": {"label": "unit )" + id + R"(", "level": )" +
           std::to_string(i % 10) + R"(, "shown": true}}, )" +
           R"({"type": "Linker", "fields": {"target": {"ref": "o)" + link + R"("}, "tint": [1, 0.5, 0.25, 1]}}])";
  };
  std::string s = R"({"objects": [)";
  for (int i = 0; i < objects; ++i) {
    if (i) s += ", ";
    s += object(i);
    if (i + 1 < objects && (i + 1) % 5 == 4) {
      s += R"(, "children": [)" + object(i + 1) + "}]";
      ++i;
    }
    s += "}";
  }
  return s + "]}";
}

struct LoadWorld : QuietEngine {
  LoadWorld() {
    source = std::make_shared<TextSource>();
    source->big = generatedScene(5000);
    engine->addContentSource(source);
  }
  std::shared_ptr<TextSource> source;
};

void BM_ParseOnly(benchmark::State& state) {
  LoadWorld w;
  for (auto _ : state) {
    json j = json::parse(w.source->big);
    benchmark::DoNotOptimize(j);
  }
  state.counters["bytes"] = static_cast<double>(w.source->big.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
  LoadWorld w;
  for (auto _ : state) {
    state.PauseTiming();
    w.engine->loadSceneNow("Empty");  // unloading the last copy is not part of the load
    state.ResumeTiming();
    if (!w.engine->loadSceneNow("Big")) state.SkipWithError("the generated scene did not load");
  }
  state.counters["roots"] = static_cast<double>(w.engine->activeScene()->roots().size());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// Load (parse, build, attach, create and enable every component) against the
// parse alone, alternating within each iteration.
void BM_LoadVsParseRatio(benchmark::State& state) {
  LoadWorld w;
  double parse = 0, load = 0;
  for (auto _ : state) {
    w.engine->loadSceneNow("Empty");
    auto t0 = Clock::now();
    {
      json j = json::parse(w.source->big);
      benchmark::DoNotOptimize(j);
    }
    auto t1 = Clock::now();
    bool ok = w.engine->loadSceneNow("Big");
    auto t2 = Clock::now();
    if (!ok) state.SkipWithError("the generated scene did not load");
    parse += seconds(t1 - t0);
    load += seconds(t2 - t1);
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["parse_ms"] = parse / n * 1e3;
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["ratio"] = load / parse;  // target: at most 3
}
BENCHMARK(BM_LoadVsParseRatio)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
