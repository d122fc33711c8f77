// The busiest play scene (as in combat_bench: game two's city, the player
// firing in its shooting mode, a mission of soldiers firing back, the dragon
// close by) grown K = 1, 2, 4, 8, 16 times: its traffic cars, its civilians
// and its soldiers together, and each group alone. Cars and civilians come
// in copies of the city's streets laid side by side (each copy with its own
// roads, walks and walkable ground), soldiers in more lines around the
// player. Each case reports its frame against K = 1's of the same group in
// the same run (linear growth: K times the frame), and against the time the
// frame spends inside the libraries themselves (Bullet's step and Detour's
// crowd update, read from the systems while the frame runs, so nothing is
// stepped twice).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ShippedScene.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/TrafficCar.h"
#include "engine/standard/TrafficSystem.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonAI.h"
#include "game/actors/EnemyShooter.h"
#include "game/core/Variant.h"
#include "game/level/GameManager.h"
#include "game/level/WorldEdge.h"
#include "game/player/PlayerController.h"
#include "support/heap/HeapCounter.h"

namespace {

using namespace tw;
using V = game::Zyr;
using Clock = std::chrono::steady_clock;

enum Group : int { kAll = 0, kCars = 1, kCivilians = 2, kSoldiers = 3 };
const char* const kGroupNames[] = {"all", "cars", "civilians", "soldiers"};

// Far enough apart that copies of the city do not meet (its roads span 200 m).
constexpr float kCopySpacing = 300;

GameObject* root(Engine& e, const char* name) {
  for (GameObject* o : e.activeScene()->roots())
    if (o->name() == name) return o;
  return nullptr;
}

struct Grown {
  std::unique_ptr<Engine> engine;
  uint64_t frame = 0;
  int soldiers = 0, cars = 0, civilians = 0;

  Grown(int k, Group group) {
    Log::setStderr(false);
    engine = bench::loadShippedScene("ZYR_GamePlay");
    step(2);
    auto* gm = game::GameManagerT<V>::instance.get();
    gm->playerHealth = gm->totalHealth = 1e9f;  // the run must not end in a loss
    gm->TimerRef->timeLeft = 1e9f;
    gm->ActiveMissionDailog(2, "Soldiers and their dragon");
    gm->StartMission();
    // The copies lie beyond the shipped city's edge, which would bring
    // whatever crosses it back inside: the edge keeps still in every case.
    for (GameObject* o : engine->activeScene()->roots())
      for (auto* edge : o->template getComponentsInChildren<game::WorldEdgeT<V>>())
        edge->setEnabled(false);
    Transform* player = gm->player.get();
    const Vec3 at = player->position();
    const Vec3 ahead = player->forward(), side = player->right();

    const bool moreCars = group == kAll || group == kCars;
    const bool moreCivilians = group == kAll || group == kCivilians;
    const bool moreSoldiers = group == kAll || group == kSoldiers;
    for (int c = 1; c < k; ++c) {
      const Vec3 off{kCopySpacing * static_cast<float>(c), 0, 0};
      if (moreCars || moreCivilians) copy(root(*engine, "Ground"), off);
      if (moreCars) copyCars(off);
      if (moreCivilians) copyCivilians(off);
    }

    // Ten soldiers a line, K lines (one without more soldiers), across the
    // player's line of fire from ten units ahead.
    GameObject* group2 = gm->objectives[2].get();
    GameObject* soldier = engine->templateByName("ZYR_Soldier");
    const int want = 10 * (moreSoldiers ? k : 1);
    while (static_cast<int>(
               group2->template getComponentsInChildren<game::EnemyShooterT<V>>().size()) < want)
      engine->spawn(soldier, at, Quat{}, &group2->transform());
    int i = 0;
    for (auto* s : group2->template getComponentsInChildren<game::EnemyShooterT<V>>()) {
      float line = static_cast<float>(i / 10), off = (static_cast<float>(i % 10) - 4.5f) * 1.1f;
      s->transform().setPosition(at + ahead * (10 + 2 * line) + side * off);
      s->target = player;
      s->enemyHealth = 1e6f;
      ++i;
    }
    soldiers = i;
    for (auto* d : group2->template getComponentsInChildren<game::DragonAIT<V>>()) {
      d->transform().setPosition(at - ahead * 6 + Vec3{0, 2, 0});
      d->EnableFire();
    }
    auto* pc = player->gameObject().template getComponent<game::PlayerControllerT<V>>();
    if (pc && !pc->inShootingMode()) pc->GroundShootingMode();
    engine->input().virtualInput().press("FireBullets");
    step(300);  // dialogs and first volleys are over; pools and lists have grown
    cars = static_cast<int>(engine->system<TrafficSystem>().carCount());
    if (GameObject* people = root(*engine, "Civilians"))
      civilians = static_cast<int>(
          people->template getComponentsInChildren<game::CiviliansAIT<V>>().size());
  }
  ~Grown() {
    engine.reset();
    HostLayer::setBackend(nullptr);
  }

  GameObject* copy(GameObject* o, Vec3 off, Transform* parent = nullptr) {
    if (!o) return nullptr;
    return engine->spawn(o, o->transform().position() + off, o->transform().rotation(), parent);
  }
  // Each car again on a copy of its road.
  void copyCars(Vec3 off) {
    GameObject* roads = copy(root(*engine, "RoadNetwork"), off);
    GameObject* traffic = root(*engine, "Traffic");
    if (!roads || !traffic) return;
    std::vector<TrafficCar*> first;
    for (Transform* t : traffic->transform().children())
      if (auto* c = t->gameObject().getComponent<TrafficCar>();
          c && t->gameObject().name().find("#copy") == std::string::npos)
        first.push_back(c);
    for (TrafficCar* c : first) {
      GameObject* again = copy(&c->gameObject(), off, &traffic->transform());
      again->setName(c->gameObject().name() + "#copy");
      Transform* road = c->route.get();
      again->getComponent<TrafficCar>()->route =
          road ? roads->transform().find(road->gameObject().name()) : nullptr;
    }
  }
  // The walkable streets, the walks and each civilian again.
  void copyCivilians(Vec3 off) {
    copy(root(*engine, "Streets"), off);
    GameObject* loops = copy(root(*engine, "Loops"), off);
    GameObject* people = root(*engine, "Civilians");
    if (!loops || !people) return;
    std::vector<game::CiviliansAIT<V>*> first;
    for (Transform* t : people->transform().children())
      if (auto* c = t->gameObject().getComponent<game::CiviliansAIT<V>>();
          c && t->gameObject().name().find("#copy") == std::string::npos)
        first.push_back(c);
    for (auto* c : first) {
      GameObject* again = copy(&c->gameObject(), off, &people->transform());
      again->setName(c->gameObject().name() + "#copy");
      Transform* walk = c->path.get();
      again->getComponent<game::CiviliansAIT<V>>()->path =
          walk ? loops->transform().find(walk->gameObject().name()) : nullptr;
    }
  }

  void step(int n) {
    for (int i = 0; i < n; ++i, ++frame) engine->runFrame(static_cast<double>(frame) * 0.02, 0.02);
  }
  // Time spent so far inside Bullet's step and Detour's crowd update.
  std::chrono::nanoseconds libraries() const {
    return engine->system<PhysicsWorld>().libraryTime() +
           engine->system<NavigationSystem>().libraryTime();
  }
};

std::map<int, double>& firstFrame() {
  static std::map<int, double> m;  // by group: K = 1's frame, ms
  return m;
}

void BM_Grown(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const auto group = static_cast<Group>(state.range(1));
  Grown w(k, group);
  double frameNs = 0;
  long frames = 0;
  const auto libBefore = w.libraries();
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.step(1);
    frameNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++frames;
  }
  const double libNs = std::chrono::duration<double, std::nano>(w.libraries() - libBefore).count();
  const double frameMs = frameNs / static_cast<double>(frames) / 1e6;
  if (k == 1) firstFrame()[group] = frameMs;
  state.SetLabel(kGroupNames[group]);
  state.counters["frame_ms"] = frameMs;
  state.counters["libraries_ms"] = libNs / static_cast<double>(frames) / 1e6;
  state.counters["frame_over_libraries"] = frameNs / libNs;
  if (firstFrame().count(group)) state.counters["frame_over_K1"] = frameMs / firstFrame()[group];
  state.counters["cars"] = w.cars;
  state.counters["civilians"] = w.civilians;
  state.counters["soldiers"] = w.soldiers;
}

// Group by group, K rising, so that K = 1 comes first.
void grownCases(benchmark::internal::Benchmark* b) {
  for (int g : {kAll, kCars, kCivilians, kSoldiers})
    for (int k : {1, 2, 4, 8, 16}) b->Args({k, g});
}
BENCHMARK(BM_Grown)
    ->Apply(grownCases)
    ->ArgNames({"K", "group"})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// Steady frames of the largest case allocate nothing either.
void BM_GrownAllocations(benchmark::State& state) {
  Grown w(16, kAll);
  long quiet = 0, quietAllocs = 0, spawning = 0;
  bool spawnedLast = false;
  for (auto _ : state) {
    size_t before = w.engine->activeScene()->roots().size();
    tw::test::startCountingAllocations();
    w.step(1);
    long n = tw::test::stopCountingAllocations();
    size_t after = w.engine->activeScene()->roots().size();
    bool first = spawnedLast;
    spawnedLast = after > before;
    if (after != before || first) {
      ++spawning;
    } else {
      ++quiet;
      quietAllocs += n;
    }
  }
  state.counters["allocs_per_steady_frame"] = quiet ? static_cast<double>(quietAllocs) / quiet : 0;
  state.counters["steady_frames"] = static_cast<double>(quiet);
  state.counters["counted"] = tw::test::canCountAllocations() ? 1 : 0;
}
BENCHMARK(BM_GrownAllocations)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
