// Cost of the player's work per frame in ground shooting mode with the
// bullet stream running (locomotion, aiming ray, TouchSwipes, the bend, the
// input mapping, free look and the camera shake), against an idle player in
// the same scene in the same run; and heap allocations per frame of both.
// The shooting player walks forward and its look input sweeps, so every part
// has work to do each frame.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "game/GameTypes.h"
#include "game/core/Variant.h"
#include "game/player/PlayerController.h"
#include "support/heap/HeapCounter.h"

namespace {

using namespace tw;
using Robot = game::PlayerControllerT<game::Qen>;

struct Rig {
  std::unique_ptr<Engine> engine;
  uint64_t frame = 0;
  Robot* robot = nullptr;

  explicit Rig(bool shooting) {
    Log::setStderr(false);
    engine = std::make_unique<Engine>();
    registerGameTypes();
    HostLayer::setBackend(makeRecordingHost());
    engine->setMainContent(
        std::make_unique<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/content"));
    engine->addContentSource(
        std::make_shared<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/games"));
    engine->loadSceneNow("TestPlayer_QEN");
    step(5);
    GameObject* p = engine->findWithTag("Player");
    robot = p ? p->getComponent<Robot>() : nullptr;
    InputLayer& touch = engine->input().touch();
    for (const char* axis : {"Joystick Look X", "Joystick Look Y"})
      touch.setAxisSensitivity(axis, 0);
    if (shooting && robot) {
      robot->GroundShootingMode();
      step(60);  // past the free look's first second
      engine->input().virtualInput().press("FireBullets");
      engine->input().virtualInput().setAxis("Vertical", 1);
    }
    step(120);
  }
  ~Rig() {
    engine.reset();
    HostLayer::setBackend(nullptr);
  }
  void step(int n) {
    for (int i = 0; i < n; ++i, ++frame) {
      // A slow sweep of the look stick, left and right.
      float look = ((frame / 90) % 2 == 0) ? 0.35f : -0.35f;
      engine->input().touch().setAxis("Joystick Look X", look);
      engine->runFrame(static_cast<double>(frame) / 60.0, 1.0 / 60.0);
    }
  }
};

void run(benchmark::State& state, bool shooting) {
  Rig r(shooting);
  if (!r.robot) {
    state.SkipWithError("the test scene has no player");
    return;
  }
  long before = tw::test::heapAllocations();
  int frames = 0;
  for (auto _ : state) {
    r.step(1);
    ++frames;
    // Back to the start now and then, so the walk stays on the ground.
    if (frames % 600 == 0) r.robot->gameObject().transform().setPosition({0, 0.05f, 0});
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(tw::test::heapAllocations() - before) / std::max(frames, 1);
}

void BM_IdlePlayerFrame(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_IdlePlayerFrame)->Unit(benchmark::kMicrosecond);

void BM_ShootingPlayerFrame(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_ShootingPlayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
