// The busiest play scene (game two: the player in its shooting mode with the
// gun held down, 40 traffic cars, 30 civilians, a mission of 10 soldiers
// firing, a dragon hunting close by, particle hits every frame) per headless
// frame, against the time that frame spends inside Bullet's step and
// Detour's crowd update (read from the two systems as the frame runs: our
// own syncing around them is left out and nothing is stepped twice); and
// heap allocations per
// frame in steady play, with the frames in which spawned objects (bullets,
// missiles, effects) come, take their first step or go counted apart: their
// copies, bodies and hits (the director's log line of the player's health)
// allocate there.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ShippedScene.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "engine/standard/TrafficSystem.h"
#include "game/GameTypes.h"
#include "game/actors/DragonAI.h"
#include "game/actors/EnemyShooter.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "game/level/GameManager.h"
#include "game/player/PlayerController.h"
#include "support/heap/HeapCounter.h"

namespace {

using namespace tw;
using V = game::Zyr;
using Clock = std::chrono::steady_clock;

struct Busiest {
  std::unique_ptr<Engine> engine;
  uint64_t frame = 0;
  std::unique_ptr<LogCapture> log;  // only where allocations are not counted
  double fireHits = 0;

  Busiest() {
    Log::setStderr(false);
    engine = bench::loadShippedScene("ZYR_GamePlay");
    step(2);
    auto* gm = game::GameManagerT<V>::instance.get();
    gm->playerHealth = gm->totalHealth = 1e9f;  // the run must not end in a loss
    gm->TimerRef->timeLeft = 1e9f;
    gm->ActiveMissionDailog(2, "Soldiers and their dragon");
    gm->StartMission();
    Transform* player = gm->player.get();
    Vec3 at = player->position();
    GameObject* group = gm->objectives[2].get();
    // Ten soldiers around the player, in range, who never die of the gun.
    GameObject* soldier = engine->templateByName("ZYR_Soldier");
    while (group->template getComponentsInChildren<game::EnemyShooterT<V>>().size() < 10)
      engine->spawn(soldier, at, Quat{}, &group->transform());
    // A line of them across the player's line of fire, ten units ahead.
    Vec3 ahead = player->forward(), side = player->right();
    int k = 0;
    for (auto* s : group->template getComponentsInChildren<game::EnemyShooterT<V>>()) {
      float off = (static_cast<float>(k++) - 4.5f) * 1.1f;
      s->transform().setPosition(at + ahead * 10 + side * off);
      s->target = player;
      s->enemyHealth = 1e6f;
    }
    // The dragon well within attacking range: its fire breath and bazooka go.
    for (auto* d : group->template getComponentsInChildren<game::DragonAIT<V>>()) {
      d->transform().setPosition(at - player->forward() * 6 + Vec3{0, 2, 0});
      d->EnableFire();
    }
    auto* pc = player->gameObject().template getComponent<game::PlayerControllerT<V>>();
    if (pc && !pc->inShootingMode()) pc->GroundShootingMode();
    engine->input().virtualInput().press("FireBullets");
    step(300);  // dialogs and first volleys are over; pools and lists have grown
  }
  ~Busiest() {
    engine.reset();
    HostLayer::setBackend(nullptr);
  }
  void step(int n) {
    for (int i = 0; i < n; ++i, ++frame) engine->runFrame(static_cast<double>(frame) * 0.02, 0.02);
    if (!log) return;
    for (auto& l : log->lines())
      if (l.text == "coming to attack player") ++fireHits;
    log->clear();
  }
  // Time spent so far inside the libraries' own steps.
  std::chrono::nanoseconds libraries() const {
    return engine->system<PhysicsWorld>().libraryTime() +
           engine->system<NavigationSystem>().libraryTime();
  }
  size_t roots() const { return engine->activeScene()->roots().size(); }
};

void BM_BusiestPlayFrame(benchmark::State& state) {
  Busiest w;
  w.log = std::make_unique<LogCapture>();
  double frameNs = 0, libNs = 0;
  long frames = 0;
  for (auto _ : state) {
    const auto lib0 = w.libraries();
    auto t0 = Clock::now();
    w.step(1);
    auto t1 = Clock::now();
    frameNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    libNs += std::chrono::duration<double, std::nano>(w.libraries() - lib0).count();
    ++frames;
  }
  state.counters["frame_ms"] = frameNs / frames / 1e6;
  state.counters["physics_and_crowd_ms"] = libNs / frames / 1e6;
  state.counters["ratio"] = frameNs / libNs;
  state.counters["traffic_cars"] =
      static_cast<double>(w.engine->system<TrafficSystem>().carCount());
  // The gun's particle hits on the soldiers, as damage dealt a frame.
  double dealt = 0;
  auto* gm = game::GameManagerT<V>::instance.get();
  for (auto* s : gm->objectives[2]->template getComponentsInChildren<game::EnemyShooterT<V>>())
    dealt += 1e6 - static_cast<double>(s->enemyHealth);
  state.counters["gun_damage_per_frame"] = dealt / static_cast<double>(w.frame);
  state.counters["dragon_fire_hits_on_player"] = w.fireHits;
}
BENCHMARK(BM_BusiestPlayFrame)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_BusiestPlayAllocations(benchmark::State& state) {
  Busiest w;
  long quiet = 0, quietAllocs = 0, spawning = 0, spawningAllocs = 0;
  bool spawnedLast = false;
  for (auto _ : state) {
    size_t before = w.roots();
    tw::test::startCountingAllocations();
    w.step(1);
    long n = tw::test::stopCountingAllocations();
    bool changed = w.roots() != before;
    bool first = spawnedLast;  // the copies' first frame: their bodies join the world
    spawnedLast = w.roots() > before;
    if (changed || first) {
      ++spawning;
      spawningAllocs += n;
    } else {
      ++quiet;
      quietAllocs += n;
    }
  }
  state.counters["allocs_per_steady_frame"] = quiet ? static_cast<double>(quietAllocs) / quiet : 0;
  state.counters["steady_frames"] = static_cast<double>(quiet);
  state.counters["frames_with_spawns_or_removals"] = static_cast<double>(spawning);
  state.counters["allocs_per_spawn_or_removal_frame"] =
      spawning ? static_cast<double>(spawningAllocs) / spawning : 0;
  state.counters["counted"] = tw::test::canCountAllocations() ? 1 : 0;
}
BENCHMARK(BM_BusiestPlayAllocations)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
