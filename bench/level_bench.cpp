// Cost of a play scene running a mission (director, clock, panels and 50
// bare targets) per frame, with the player walking back and forth by the
// virtual stick so that its body stays awake, against an empty scene's frame
// in the same run; and heap allocations per frame in steady play. The
// counter awake_share says in how many frames the player's body was awake.
// And the first load of each shipped play scene in a fresh engine (reading,
// parsing, its templates loaded and copied, every component created), against
// parsing a fixed text in the same iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/HostLayer.h"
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
  std::string dir;

  explicit World(bool mission) {
    Log::setStderr(false);
    engine = std::make_unique<Engine>();
    registerGameTypes();
    HostLayer::setBackend(makeRecordingHost());
    game::SendMsgAndroidUtil::resetStatics();
    if (mission) {
      engine->setMainContent(
          std::make_unique<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/content"));
      engine->addContentSource(
          std::make_shared<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/games"));
      engine->loadSceneNow("QEN_GamePlay");
    } else {
      dir = (std::filesystem::temp_directory_path() / "twinform-bench-empty").string();
      std::filesystem::create_directories(dir + "/scenes");
      std::ofstream(dir + "/scenes/Empty.json") << R"({"objects": []})";
      engine->setMainContent(std::make_unique<FolderSource>(dir));
      engine->loadSceneNow("Empty");
    }
    step(2);
    if (mission) {
      auto* gm = game::GameManagerT<game::Qen>::instance.get();
      gm->ActiveMissionDailog(0, "Fifty targets");
      gm->StartMission();
      // Fifty targets in the running mission's group.
      GameObject* group = gm->objectives[0].get();
      while (group->transform().childCount() < 50)
        engine->createObject("Target", &group->transform())->setTag("Enemy");
      gm->TimerRef->timeLeft = 1e9f;  // the clock must not run out during a long run
      step(200);                      // typing and dialog routines have finished
    }
  }
  ~World() {
    engine.reset();
    HostLayer::setBackend(nullptr);
  }
  void step(int n) {
    for (int i = 0; i < n; ++i, ++frame)
      engine->runFrame(static_cast<double>(frame) / 60.0, 1.0 / 60.0);
  }
};

void BM_EmptySceneFrame(benchmark::State& state) {
  World w(false);
  for (auto _ : state) w.step(1);
}
BENCHMARK(BM_EmptySceneFrame);

void BM_MissionFrame(benchmark::State& state) {
  World w(true);
  GameObject* player = w.engine->findWithTag("Player");
  Rigidbody* body = player ? player->getComponent<Rigidbody>() : nullptr;
  if (!body) {
    state.SkipWithError("the play scene has no player body");
    return;
  }
  InputLayer& stick = w.engine->input().virtualInput();
  long before = tw::test::heapAllocations();
  int frames = 0, awake = 0;
  for (auto _ : state) {
    // Two seconds forward, two seconds back.
    stick.setAxis("Vertical", (frames / 120) % 2 == 0 ? 1.0f : -1.0f);
    w.step(1);
    ++frames;
    awake += body->isSleeping() ? 0 : 1;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(tw::test::heapAllocations() - before) / std::max(frames, 1);
  state.counters["awake_share"] = static_cast<double>(awake) / std::max(frames, 1);
}
BENCHMARK(BM_MissionFrame);

// The load's baseline: parsing a fixed text of 4,000 small objects, about
// the size of a play scene whose placements were written out in full. It
// does not change with the content, so the ratio follows the load alone.
std::string fixedSceneText() {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < 4000; ++i) {
    if (i) s += ", ";
    std::string n = std::to_string(i);
    s +=
        R"({"name": "Object )" + n + R"(", "position": [)" + n + R"(, 0.5, -)" + n +
        R"(], "components": [{"type": "MeshRenderer", "fields": {"primitive": "box", "materials": [{"asset": "Look"}]}}]})";
  }
  return s + "]}";
}

void BM_PlaySceneLoad(benchmark::State& state, const char* scene) {
  using Clock = std::chrono::steady_clock;
  const std::string fixed = fixedSceneText();
  double load = 0, parse = 0;
  for (auto _ : state) {
    World w(false);  // a fresh engine: no template of the scene loaded yet
    w.engine->addContentSource(
        std::make_shared<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/games"));
    auto t0 = Clock::now();
    {
      json j = json::parse(fixed);
      benchmark::DoNotOptimize(j);
    }
    auto t1 = Clock::now();
    bool ok = w.engine->loadSceneNow(scene);
    auto t2 = Clock::now();
    if (!ok) {
      state.SkipWithError("the play scene did not load");
      return;
    }
    parse += std::chrono::duration<double>(t1 - t0).count();
    load += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["baseline_ms"] = parse / n * 1e3;
  state.counters["ratio"] = load / parse;
}
BENCHMARK_CAPTURE(BM_PlaySceneLoad, QEN_GamePlay, "QEN_GamePlay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaySceneLoad, QEN_FreeKillMode, "QEN_FreeKillMode")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaySceneLoad, ZYR_GamePlay, "ZYR_GamePlay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaySceneLoad, ZYR_FreeKillMode, "ZYR_FreeKillMode")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
