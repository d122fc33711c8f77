// The animation phase of 200 animated figures (three child tracks, a curve
// and two events per pass, root motion taken by the animator) against the
// bare work of sampling the same keys and writing the same transforms, in
// the same run. Reported as the ratio animator / direct.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace {

using namespace tw;

class Footsteps : public Component {
 public:
  int steps = 0;
  void Step() { ++steps; }
  TW_REFLECT(Footsteps, Component) { TW_OP(Step); }
};

constexpr const char* kController = R"({
  "parameters": [{"name": "WalkSpeed", "type": "float"}, {"name": "Aim", "type": "flag"}],
  "clips": {"Walk": {"length": 1.2, "loop": true,
    "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [0.6, [0, 0.1, 0]], [1.2, [0, 0, 0]]]},
               {"path": "Body/Arm", "property": "rotation", "keys": [[0, [-30, 0, 0]], [0.6, [30, 0, 0]], [1.2, [-30, 0, 0]]]},
               {"path": "Body", "property": "scale", "keys": [[0, [1, 1, 1]], [1.2, [1, 1, 1]]]},
               {"path": "", "property": "position", "keys": [[0, [0, 0, 0]], [1.2, [0, 0, 1.8]]]}],
    "curves": {"WalkSpeed": [[0, 1.5], [1.2, 1.5]]},
    "events": [{"time": 0.3, "op": "Step"}, {"time": 0.9, "op": "Step"}]}},
  "states": [{"name": "Walk", "clip": "Walk", "transitions": [{"to": "Aim", "conditions": [{"param": "Aim", "mode": "if"}]}]},
             {"name": "Aim", "clip": "Walk"}]})";

constexpr int kFigures = 200;
constexpr double kDt = 1.0 / 60.0;

struct Scene {
  std::unique_ptr<Engine> engine;
  std::shared_ptr<AnimatorController> controller;
  std::vector<Animator*> animators;
  // The direct baseline's figures and clock.
  std::vector<Transform*> bodies, arms, roots;
  double t = 0;

  Scene() {
    Log::setStderr(false);
    engine = std::make_unique<Engine>();
    TW_REGISTER(Footsteps);
    std::string err;
    controller = AnimatorController::fromJson("Walker", json::parse(kController), nullptr, err);
    for (int i = 0; i < 2 * kFigures; ++i) {
      GameObject* root = engine->createObject("Figure");
      GameObject* body = engine->createObject("Body", &root->transform());
      GameObject* arm = engine->createObject("Arm", &body->transform());
      root->addComponent<Footsteps>();
      if (i < kFigures) {
        auto* a = root->addComponent<Animator>();
        a->controller = controller;
        animators.push_back(a);
      } else {
        roots.push_back(&root->transform());
        bodies.push_back(&body->transform());
        arms.push_back(&arm->transform());
      }
    }
    // One frame binds everything and sets the frame time.
    engine->runFrame(0, kDt);
  }
  ~Scene() {
    engine.reset();
    Log::setStderr(true);
  }

  void animatorPhase() { engine->findSystem<AnimationSystem>()->onAnimate(); }

  // What the animator does at the least: sample each key track, write the
  // pose, move the root by the root track's step, call the events passed.
  void direct() {
    const AnimationClip& clip = *controller->clips().front();
    const auto& tr = clip.tracks();
    double from = t;
    t += kDt;
    double a = clip.localTime(from), b = clip.localTime(t);
    Vec3 rootStep = b >= a ? clip.sample(tr[3], b) - clip.sample(tr[3], a) : Vec3{};
    for (size_t i = 0; i < bodies.size(); ++i) {
      bodies[i]->setLocalPosition(clip.sample(tr[0], b));
      arms[i]->setLocalRotation(clip.sampleRotation(tr[1], b));
      bodies[i]->setLocalScale(clip.sample(tr[2], b));
      roots[i]->setPosition(roots[i]->position() + roots[i]->rotation() * rootStep);
      clip.forEachEventPassed(from, t, [&](const ClipEvent& e) {
        roots[i]->gameObject().components()[1]->callOperation(e.op);
      });
    }
  }
};

void BM_AnimatorPhaseVersusDirectSampling(benchmark::State& state) {
  Scene scene;
  using Clock = std::chrono::steady_clock;
  Clock::duration animator{}, direct{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    scene.animatorPhase();
    auto t1 = Clock::now();
    scene.direct();
    auto t2 = Clock::now();
    animator += t1 - t0;
    direct += t2 - t1;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["animator_us"] = std::chrono::duration<double, std::micro>(animator).count() / n;
  state.counters["direct_us"] = std::chrono::duration<double, std::micro>(direct).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(animator).count() /
                            std::chrono::duration<double>(direct).count();
}
BENCHMARK(BM_AnimatorPhaseVersusDirectSampling)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
