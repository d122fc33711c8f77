// 500 boxes, 50 capsules and 20 trigger volumes (trigger spheres on bodies)
// falling onto a static floor for 1,000 steps of 0.02 s: through the
// engine's components (whole frames: transforms synchronised, contact and
// trigger callbacks dispatched to a listener on every falling object),
// against the same Bullet world stepped directly, in the same run. Prints
// the ratio of the medians (target ≤ 1.2).
//
//   ninja -C build-physics physics_bench && build-physics/bench/physics_bench
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

constexpr int kBoxes = 500;
constexpr int kCapsules = 50;
constexpr int kTriggers = 20;
constexpr int kSteps = 1000;
constexpr float kStep = 0.02f;
// The engine's body settings, repeated for the direct world.
constexpr float kSleep = 0.1f;
constexpr float kFriction = 0.6f;

float bulletDamping(float drag) {
  double f = 1.0 / (1.0 + static_cast<double>(drag) * kStep);
  return static_cast<float>(1.0 - std::pow(f, 1.0 / kStep));
}

enum class Kind { Box, Capsule, Trigger };
struct Item {
  Kind kind;
  btVector3 pos;
};

// A pile that starts in the air and mostly comes to rest on the floor.
std::vector<Item> layout() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
  std::vector<Item> items;
  int n = 0;
  auto place = [&](Kind k, int count) {
    for (int i = 0; i < count; ++i, ++n) {
      int x = n % 12, z = (n / 12) % 12, y = n / 144;
      items.push_back({k, btVector3(static_cast<float>(x - 6) * 1.6f + jitter(rng),
                                    2.0f + static_cast<float>(y) * 1.8f + jitter(rng),
                                    static_cast<float>(z - 6) * 1.6f + jitter(rng))});
    }
  };
  place(Kind::Box, kBoxes);
  place(Kind::Capsule, kCapsules);
  place(Kind::Trigger, kTriggers);
  std::shuffle(items.begin(), items.end(), rng);
  return items;
}

// ---- Bullet on its own ---------------------------------------------------------

struct DirectWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape floorShape{btVector3(50, 0.5f, 50)};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  btCapsuleShape capsuleShape{0.3f, 1.0f};
  btSphereShape triggerShape{0.5f};
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit DirectWorld(const std::vector<Item>& items) {
    world.setGravity(btVector3(0, -9.81f, 0));
    add(&floorShape, 0, btVector3(0, -0.5f, 0), false);
    for (const Item& it : items) {
      btCollisionShape* s = it.kind == Kind::Box ? static_cast<btCollisionShape*>(&boxShape)
                            : it.kind == Kind::Capsule
                                ? static_cast<btCollisionShape*>(&capsuleShape)
                                : &triggerShape;
      add(s, 1, it.pos, it.kind == Kind::Trigger);
    }
  }
  ~DirectWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  void add(btCollisionShape* shape, float mass, const btVector3& pos, bool trigger) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = kFriction;
    auto b = std::make_unique<btRigidBody>(info);
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
    b->setDamping(0, bulletDamping(0.05f));
    b->setSleepingThresholds(kSleep, kSleep);
    if (trigger)
      b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
  }
};

// ---- through the engine ----------------------------------------------------------

class Listener : public Component {
 public:
  int heard = 0;
  void onTriggerEnter(Collider&) override { ++heard; }
  void onTriggerStay(Collider&) override { ++heard; }
  void onTriggerExit(Collider&) override { ++heard; }
  void onContactEnter(const Contact& c) override { heard += c.pointCount; }
  void onContactStay(const Contact& c) override { heard += c.pointCount; }
  void onContactExit(const Contact&) override { ++heard; }
  TW_REFLECT(Listener, Component) { TW_FIELD(heard); }
};

void buildScene(Engine& e, const std::vector<Item>& items) {
  GameObject* floor = e.createObject("Floor");
  floor->transform().setPosition({0, -0.5f, 0});
  floor->addComponent<BoxCollider>()->size = {100, 1, 100};
  for (const Item& it : items) {
    GameObject* o = e.createObject("Item");
    o->transform().setPosition({it.pos.x(), it.pos.y(), it.pos.z()});
    if (it.kind == Kind::Box) {
      o->addComponent<BoxCollider>();
    } else if (it.kind == Kind::Capsule) {
      auto* c = o->addComponent<CapsuleCollider>();
      c->radius = 0.3f;
      c->height = 1.6f;
    } else {
      auto* s = o->addComponent<SphereCollider>();
      s->isTrigger = true;
    }
    o->addComponent<Rigidbody>();
    o->addComponent<Listener>();
  }
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double runDirect(const std::vector<Item>& items) {
  DirectWorld w(items);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kSteps; ++i) w.world.stepSimulation(kStep, 0);
  return seconds(std::chrono::steady_clock::now() - t0);
}

double runComponents(const std::vector<Item>& items, long* heard) {
  Engine e;
  TW_REGISTER(Listener);
  buildScene(e, items);
  e.runFrame(0, 0);  // creation and first-frame hooks, no step yet
  double now = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kSteps; ++i) {
    now += kStep;
    e.runFrame(now, kStep);
  }
  double t = seconds(std::chrono::steady_clock::now() - t0);
  if (heard) {
    *heard = 0;
    e.forEachObject([&](GameObject& o) {
      if (auto* l = o.getComponent<Listener>()) *heard += l->heard;
    });
  }
  return t;
}

// Bullet's allocations, counted and passed on to malloc as its default does.
std::atomic<long> bulletAllocations{0};
void* countedBulletAlloc(size_t size) {
  bulletAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void countedBulletFree(void* p) {
  std::free(p);
}
const bool bulletCounted = [] {
  btAlignedAllocSetCustom(countedBulletAlloc, countedBulletFree);
  return true;
}();

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_PhysicsDirect(benchmark::State& state) {
  auto items = layout();
  for (auto _ : state) state.SetIterationTime(runDirect(items));
}

void BM_PhysicsComponents(benchmark::State& state) {
  auto items = layout();
  long heard = 0;
  for (auto _ : state) state.SetIterationTime(runComponents(items, &heard));
  state.counters["callback_points"] = static_cast<double>(heard);
}

// Both, alternating, so that both see the same machine state; the figure is
// the median of the ratios of neighbouring runs, which a busy machine moves
// least.
void BM_PhysicsRatio(benchmark::State& state) {
  auto items = layout();
  std::vector<double> direct, ours, ratios;
  for (auto _ : state) {
    direct.push_back(runDirect(items));
    ours.push_back(runComponents(items, nullptr));
    ratios.push_back(ours.back() / direct.back());
    if (std::getenv("TW_BENCH_VERBOSE"))
      std::printf("  pair %zu: direct %.3f s, components %.3f s\n", ratios.size(), direct.back(),
                  ours.back());
    state.SetIterationTime(ours.back());
  }
  double d = median(direct), o = median(ours), r = median(ratios);
  state.counters["direct_ms_per_step"] = d * 1000 / kSteps;
  state.counters["components_ms_per_step"] = o * 1000 / kSteps;
  state.counters["ratio"] = r;
  std::printf(
      "physics: direct %.3f ms/step, components %.3f ms/step (medians), ratio %.3f "
      "(median of %zu paired runs; target <= 1.2)\n",
      d * 1000 / kSteps, o * 1000 / kSteps, r, ratios.size());
}

// Allocations of the steps through the components once the pile has had its
// first 1,000 steps, two counts: C++ `new` anywhere (allocs_per_step), and
// Bullet's own allocations (its pools and arrays, which call malloc through
// btAlignedAlloc, not `new`; bullet_allocs_per_step), counted by the
// allocator installed below.
void BM_PhysicsSteadyAllocations(benchmark::State& state) {
  auto items = layout();
  long allocs = 0, bullet = 0, steps = 0;
  for (auto _ : state) {
    Engine e;
    TW_REGISTER(Listener);
    buildScene(e, items);
    double now = 0;
    e.runFrame(now, 0);
    for (int i = 0; i < kSteps; ++i) e.runFrame(now += kStep, kStep);
    long a0 = tw::test::heapAllocations();
    long b0 = bulletAllocations.load();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) e.runFrame(now += kStep, kStep);
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
    allocs += tw::test::heapAllocations() - a0;
    bullet += bulletAllocations.load() - b0;
    steps += 500;
  }
  state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(steps);
  state.counters["bullet_allocs_per_step"] =
      static_cast<double>(bullet) / static_cast<double>(steps);
  std::printf(
      "physics: %ld C++ heap allocations and %ld Bullet allocations in %ld steady steps through "
      "the components\n",
      allocs, bullet, steps);
}

BENCHMARK(BM_PhysicsDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhysicsComponents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhysicsRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PhysicsSteadyAllocations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
