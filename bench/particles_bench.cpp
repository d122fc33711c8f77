// A particle gun at 500 particles a second firing into 50 shapes, with a
// component on the gun that reads the event list of every hit report.
// Two figures, both after a warm-up:
//  - heap allocations per frame (the heap counter; target 0);
//  - the cost of the emitter's whole frames (emission, motion, the ray
//    casts, hit reports and their event lists) against the same ray casts
//    alone, replayed for the same particles in the same run (target <= 2).
//
//   ninja -C build-physics particles_bench && build-physics/bench/particles_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

constexpr int kShapes = 50;
constexpr int kWarmFrames = 300;
constexpr int kFrames = 1000;
constexpr float kDt = 0.02f;

class Reader : public Component {
 public:
  std::vector<ParticleCollisionEvent> events;
  double sum = 0;
  long reports = 0;
  void onParticleHit(GameObject& other) override {
    gameObject().getComponent<ParticleSystem>()->getCollisionEvents(other, events);
    ++reports;
    for (const auto& e : events) sum += e.intersection.z;
  }
  TW_REFLECT(Reader, Component) { (void)r; }
};

struct Scene {
  Engine engine;
  ParticleSystem* gun = nullptr;
  Reader* reader = nullptr;
  double now = 0;

  Scene() {
    TW_REGISTER(Reader);
    // 50 boxes in a loose wall of five rows, 8 to 20 m ahead, inside the cone.
    for (int i = 0; i < kShapes; ++i) {
      GameObject* o = engine.createObject("Target");
      float x = static_cast<float>(i % 10) - 4.5f, y = static_cast<float>(i / 10) - 2.0f;
      o->transform().setPosition({x * 1.2f, y * 1.2f, 8.0f + static_cast<float>((i * 7) % 13)});
      o->addComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
    }
    GameObject* g = engine.createObject("Gun");
    gun = g->addComponent<ParticleSystem>();
    gun->stop(true);
    gun->rateOverTime = 500;
    gun->maxParticles = 1200;
    gun->startSpeed = 20;
    gun->startLifetime = 2;
    gun->coneAngle = 20;
    gun->simulationSpace = ParticleSpace::World;
    gun->collision = true;
    gun->play();
    reader = g->addComponent<Reader>();
    reader->events.reserve(64);
  }
  void frame() {
    now += kDt;
    engine.runFrame(now, kDt);
  }
};

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_ParticleGun(benchmark::State& state) {
  Scene s;
  for (int i = 0; i < kWarmFrames; ++i) s.frame();
  PhysicsWorld& physics = s.engine.system<PhysicsWorld>();
  std::vector<Particle> before;
  before.reserve(2000);
  double ours = 0, rays = 0;
  long allocs = 0, frames = 0, casts = 0;
  for (auto _ : state) {
    double iteration = 0;
    for (int f = 0; f < kFrames; ++f) {
      auto live = s.gun->particles();
      before.assign(live.begin(), live.end());
      long a0 = tw::test::heapAllocations();
      auto t0 = std::chrono::steady_clock::now();
      s.frame();
      auto t1 = std::chrono::steady_clock::now();
      allocs += tw::test::heapAllocations() - a0;
      ours += seconds(t1 - t0);
      iteration += seconds(t1 - t0);
      // The same particles' ray casts on their own.
      auto t2 = std::chrono::steady_clock::now();
      RaycastHit hit;
      for (const Particle& p : before) {
        Vec3 step = p.velocity * kDt;
        benchmark::DoNotOptimize(physics.raycast(p.position, step, step.length(), kAllLayers, hit));
      }
      rays += seconds(std::chrono::steady_clock::now() - t2);
      casts += static_cast<long>(before.size());
      ++frames;
    }
    state.SetIterationTime(iteration);
  }
  benchmark::DoNotOptimize(s.reader->sum);
  double ratio = ours / rays;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  state.counters["particles_per_frame"] = static_cast<double>(casts) / static_cast<double>(frames);
  state.counters["reports_total"] = static_cast<double>(s.reader->reports);
  state.counters["ratio_to_rays"] = ratio;
  std::printf(
      "particles: %.1f particles a frame, %.3f ms a frame with reports, %.3f ms of ray casts "
      "alone, ratio %.2f (target <= 2); %ld allocations in %ld frames after warm-up (target 0)\n",
      static_cast<double>(casts) / static_cast<double>(frames),
      ours * 1000 / static_cast<double>(frames), rays * 1000 / static_cast<double>(frames), ratio,
      allocs, frames);
}

BENCHMARK(BM_ParticleGun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
