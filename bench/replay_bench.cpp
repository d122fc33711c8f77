// Cost of recording a running mission's frames (the frame's input and the state
// hash after it, through the recorder's buffer into a file) against the same
// frames unrecorded, in the same run; and heap allocations per frame of both
// in steady play over the same frames; and the state hash alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "ShippedScene.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/HostLayer.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayRecorder.h"
#include "engine/replay/ReplayTimeline.h"
#include "engine/replay/StateHash.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "game/GameTypes.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "game/level/GameManager.h"
#include "support/heap/HeapCounter.h"

namespace {

using namespace tw;

struct World {
  std::unique_ptr<Engine> engine;
  uint64_t frame = 0;
  long recorderAllocs = 0;  // made inside the recorder's calls and the hash

  World() {
    Log::setStderr(false);
    engine = bench::loadShippedScene("QEN_GamePlay");
    for (int i = 0; i < 2; ++i) step(nullptr);
    // A running mission, its clock long enough for any run.
    auto* gm = game::GameManagerT<game::Qen>::instance.get();
    gm->ActiveMissionDailog(0, "Recorded");
    gm->StartMission();
    gm->TimerRef->timeLeft = 1e9f;
    for (int i = 0; i < 200; ++i) step(nullptr);  // typing and dialog routines have finished
  }
  ~World() {
    engine.reset();
    HostLayer::setBackend(nullptr);
  }
  template <class F>
  void counted(F fn) {
    long before = tw::test::heapAllocations();
    fn();
    recorderAllocs += tw::test::heapAllocations() - before;
  }
  // One frame with the stick going back and forth and the fire button
  // tapped, recorded on `rec` when given.
  void step(ReplayRecorder* rec) {
    double now = static_cast<double>(frame) / 60.0, dt = 1.0 / 60.0;
    if (rec) counted([&] { rec->beginFrame(frame, now, dt); });
    // Two pointers of captures: the frame's input allocates nothing itself.
    engine->runFrame(now, dt, [this, rec] {
      InputLayer& in = engine->input().virtualInput();
      float v = (frame / 120) % 2 == 0 ? 1.0f : -1.0f;
      in.setAxis("Vertical", v);
      if (rec) counted([&] { rec->axis(InputLayerKind::Virtual, "Vertical", v); });
      if (frame % 30 == 0) {
        in.press("FireBullets");
        if (rec) counted([&] { rec->press(InputLayerKind::Virtual, "FireBullets"); });
      } else if (frame % 30 == 1) {
        in.release("FireBullets");
        if (rec) counted([&] { rec->release(InputLayerKind::Virtual, "FireBullets"); });
      }
    });
    if (rec) counted([&] { rec->endFrame(stateHash(*engine)); });
    ++frame;
  }
};

void run(benchmark::State& state, bool record) {
  World w;
  auto file = std::filesystem::temp_directory_path() / "twinform-bench.replay";
  ReplayRecorder rec;
  std::string err;
  if (record && !rec.open(file, ReplayStart{}, err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (int i = 0; i < 120; ++i) w.step(record ? &rec : nullptr);  // the buffer has filled once
  long before = tw::test::heapAllocations();
  w.recorderAllocs = 0;
  int frames = 0;
  for (auto _ : state) {
    w.step(record ? &rec : nullptr);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(tw::test::heapAllocations() - before) / std::max(frames, 1);
  if (record) {
    state.counters["recorder_allocs_per_frame"] =
        static_cast<double>(w.recorderAllocs) / std::max(frames, 1);
    rec.finish(0, err);
    std::error_code ec;
    state.counters["file_bytes_per_frame"] =
        static_cast<double>(std::filesystem::file_size(file, ec)) / (frames + 320);
    std::filesystem::remove(file, ec);
  }
}

void BM_PlayFrame(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_PlayFrame)->Iterations(6000);

void BM_PlayFrameRecorded(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_PlayFrameRecorded)->Iterations(6000);

// The checkpoint alone: the state hash of the same steady scene.
void BM_StateHash(benchmark::State& state) {
  World w;
  int objects = 0;
  w.engine->forEachObject([&](GameObject&) { ++objects; });
  for (auto _ : state) benchmark::DoNotOptimize(stateHash(*w.engine));
  state.counters["objects"] = objects;
}
BENCHMARK(BM_StateHash);

}  // namespace

BENCHMARK_MAIN();
