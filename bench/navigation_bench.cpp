// 200 agents walking loops of waypoints over a 60 × 60 floor with blocks:
// through the engine's NavMeshAgent components (whole frames, with a walker
// component per agent sending it on), against the same crowd driven directly
// on Detour in the same run. Prints the ratio of the medians (target ≤ 1.5).
//
//   ninja -C build-nav navigation_bench && build-nav/bench/navigation_bench
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

constexpr int kAgents = 200;
constexpr int kLoopPoints = 4;
constexpr float kFrameDt = 1.0f / 60.0f;
constexpr float kNextWithin = 0.5f;
constexpr int kWarmFrames = 120;

// Sends its agent to the next point of its loop once it got near the last.
class LoopWalker : public Component {
 public:
  std::vector<Vec3> points;
  int next = 0;
  void onUpdate() override {
    auto* a = gameObject().getComponent<NavMeshAgent>();
    if (a->pathPending() || a->remainingDistance() > kNextWithin) return;
    a->setDestination(points[static_cast<size_t>(next)]);
    next = (next + 1) % static_cast<int>(points.size());
  }
  TW_REFLECT(LoopWalker, Component) {
    TW_FIELD(points);
    TW_FIELD(next);
  }
};

struct Layout {
  std::vector<Vec3> starts;
  std::vector<std::vector<Vec3>> loops;
  std::vector<Vec3> obstacles;
};

const Layout& layout() {
  static Layout l = [] {
    Layout out;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-27, 27);
    for (int bx = -1; bx <= 1; ++bx)
      for (int bz = -1; bz <= 1; ++bz) {
        out.obstacles.push_back({bx * 18.0f, 1, bz * 18.0f});
        out.obstacles.push_back({4, 2, 4});
      }
    // Points clear of the blocks (4 × 4, widened by the agent radius).
    auto point = [&] {
      for (;;) {
        Vec3 p{u(rng), 0, u(rng)};
        bool clear = true;
        for (size_t b = 0; b < out.obstacles.size(); b += 2)
          clear &=
              std::fabs(p.x - out.obstacles[b].x) > 3 || std::fabs(p.z - out.obstacles[b].z) > 3;
        if (clear) return p;
      }
    };
    for (int i = 0; i < kAgents; ++i) {
      out.starts.push_back(point());
      std::vector<Vec3> loop;
      for (int k = 0; k < kLoopPoints; ++k) loop.push_back(point());
      out.loops.push_back(std::move(loop));
    }
    return out;
  }();
  return l;
}

NavMeshSurface* addFloor(Engine& engine) {
  GameObject* floor = engine.createObject("Floor");
  auto* s = floor->addComponent<NavMeshSurface>();
  s->size = {60, 0, 60};
  s->obstacles = layout().obstacles;
  return s;
}

void BM_NavMeshAgents(benchmark::State& state) {
  Engine engine;
  TW_REGISTER(LoopWalker);
  addFloor(engine);
  for (int i = 0; i < kAgents; ++i) {
    GameObject* o = engine.createObject("Agent");
    o->transform().setPosition(layout().starts[static_cast<size_t>(i)]);
    o->addComponent<NavMeshAgent>();
    o->addComponent<LoopWalker>()->points = layout().loops[static_cast<size_t>(i)];
  }
  uint64_t frame = 0;
  auto step = [&] {
    engine.runFrame(static_cast<double>(frame) * kFrameDt, kFrameDt);
    ++frame;
  };
  for (int i = 0; i < kWarmFrames; ++i) step();
  if (engine.system<NavigationSystem>().agentsOnMesh() != kAgents) {
    state.SkipWithError("not every agent is on the mesh");
    return;
  }
  for (auto _ : state) step();
  // Share of agents walking at the end: both runs should keep theirs busy.
  int moving = 0;
  engine.forEachObject([&](GameObject& o) {
    if (auto* a = o.getComponent<NavMeshAgent>()) moving += a->velocity().length() > 0.5f;
  });
  state.counters["walking"] = static_cast<double>(moving) / kAgents;
}

// The same mesh and agents, driven on Detour alone.
void BM_DetourCrowdAlone(benchmark::State& state) {
  NavMeshInput input;
  {
    Engine engine;
    int skipped = 0;
    appendSurface(*addFloor(engine), input, skipped);
  }
  NavMeshBuildResult built = buildNavMesh(input);
  if (!built.mesh) {
    state.SkipWithError(built.error.c_str());
    return;
  }
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(built.mesh.get(), 2048);
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(256, 0.5f, built.mesh.get());
  dtObstacleAvoidanceParams avoid;
  avoid.velBias = 0.5f;
  avoid.weightDesVel = 2.0f;
  avoid.weightCurVel = 0.75f;
  avoid.weightSide = 0.75f;
  avoid.weightToi = 2.5f;
  avoid.horizTime = 2.5f;
  avoid.gridSize = 33;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 5;
  crowd->setObstacleAvoidanceParams(0, &avoid);
  dtQueryFilter filter;
  const float ext[3] = {2, 2, 2};
  auto onMesh = [&](Vec3 p, float* out, dtPolyRef& ref) {
    const float c[3] = {p.x, p.y, p.z};
    query->findNearestPoly(c, ext, &filter, &ref, out);
  };

  std::vector<int> ids;
  std::vector<int> next(kAgents, 0);
  for (int i = 0; i < kAgents; ++i) {
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2;
    p.maxAcceleration = 8;
    p.maxSpeed = 3.5f;
    p.collisionQueryRange = 6;
    p.pathOptimizationRange = 15;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    float pos[3];
    dtPolyRef ref = 0;
    onMesh(layout().starts[static_cast<size_t>(i)], pos, ref);
    ids.push_back(crowd->addAgent(pos, &p));
  }
  auto step = [&] {
    for (int i = 0; i < kAgents; ++i) {
      const dtCrowdAgent* ag = crowd->getAgent(ids[static_cast<size_t>(i)]);
      bool idle = ag->targetState == DT_CROWDAGENT_TARGET_NONE;
      bool near = ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                  (ag->ncorners == 0 ||
                   ((ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) &&
                    dtVdist(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) <= kNextWithin));
      if (!idle && !near) continue;
      float pos[3];
      dtPolyRef ref = 0;
      int& k = next[static_cast<size_t>(i)];
      onMesh(layout().loops[static_cast<size_t>(i)][static_cast<size_t>(k)], pos, ref);
      k = (k + 1) % kLoopPoints;
      if (ref) crowd->requestMoveTarget(ids[static_cast<size_t>(i)], ref, pos);
    }
    crowd->update(kFrameDt, nullptr);
  };
  for (int i = 0; i < kWarmFrames; ++i) step();
  for (auto _ : state) step();
  int moving = 0;
  for (int id : ids) moving += dtVlen(crowd->getAgent(id)->vel) > 0.5f;
  state.counters["walking"] = static_cast<double>(moving) / kAgents;
  dtFreeCrowd(crowd);
  dtFreeNavMeshQuery(query);
}

BENCHMARK(BM_DetourCrowdAlone)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_NavMeshAgents)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the medians to print their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  tw::Log::setStderr(false);
  benchmark::Initialize(&argc, argv);
  tw::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& m = reporter.medians;
  if (m.count("BM_NavMeshAgents") && m.count("BM_DetourCrowdAlone") && m["BM_DetourCrowdAlone"] > 0)
    std::printf("ratio NavMeshAgents / DetourCrowdAlone (median per frame): %.3f (target <= 1.5)\n",
                m["BM_NavMeshAgents"] / m["BM_DetourCrowdAlone"]);
  benchmark::Shutdown();
  return 0;
}
