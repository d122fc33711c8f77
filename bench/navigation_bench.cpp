// 200 agents walking loops of waypoints over a 60 × 60 floor with blocks:
// through the engine's NavMeshAgent components (whole frames, with a walker
// component per agent sending it on), against the same crowd driven directly
// on Detour in the same run. BM_NavigationRatio alternates the two sides in
// blocks of frames and prints the median ratio of neighbouring blocks
// (target ≤ 1.5).
//
//   ninja -C build-nav navigation_bench && build-nav/bench/navigation_bench
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

constexpr int kAgents = 200;
constexpr int kLoopPoints = 4;
constexpr float kFrameDt = 1.0f / 60.0f;
// Both sides pick the next point by this distance, LoopWalker through the agent and
// CrowdSide::step by hand, so a change here alters their work alike.
constexpr float kNextWithin = 0.5f;
// Two seconds of simulated time (120 × 1/60), run inside both constructors and therefore outside
// the timed loops.
constexpr int kWarmFrames = 120;

// Sends its agent to the next point of its loop once it got near the last.
class LoopWalker : public Component {
 public:
  std::vector<Vec3> points;
  int next = 0;
  // The destination is taken before the index moves on, so next names the point after the one
  // being walked to. It needs a NavMeshAgent on the same object and a non-empty points list, since
  // the modulo divides by its size.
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

// Built once, on the first call, from a fixed seed; both sides then read the same starts, loops
// and blocks, without which their times could not be compared.
const Layout& layout() {
  static Layout l = [] {
    Layout out;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-27, 27);
    for (int bx = -1; bx <= 1; ++bx)
      for (int bz = -1; bz <= 1; ++bz) {
        // Obstacles go in as pairs, a centre and then a size: nine blocks centred at -18, 0 and 18
        // on each axis, their centre height of 1 being half the height of 2.
        out.obstacles.push_back({bx * 18.0f, 1, bz * 18.0f});
        out.obstacles.push_back({4, 2, 4});
      }
    // Points clear of the blocks (4 × 4, widened by the agent radius).
    auto point = [&] {
      for (;;) {
        Vec3 p{u(rng), 0, u(rng)};
        bool clear = true;
        // Steps by two to read only the centres. One axis further than 3 away (half the block's 4,
        // plus 1) is enough: for the block at (18, 18), the point (20.5, 17) is drawn again, while
        // (21.5, 17) passes.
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

// Used by both sides, so that the engine's mesh and the bare Detour mesh come from the same
// surface description.
NavMeshSurface* addFloor(Engine& engine) {
  GameObject* floor = engine.createObject("Floor");
  auto* s = floor->addComponent<NavMeshSurface>();
  s->size = {60, 0, 60};
  s->obstacles = layout().obstacles;
  return s;
}

// The engine side: agents with walkers in whole frames.
struct AgentsSide {
  Engine engine;
  uint64_t frame = 0;
  std::string error;

  AgentsSide() {
    TW_REGISTER(LoopWalker);
    addFloor(engine);
    for (int i = 0; i < kAgents; ++i) {
      GameObject* o = engine.createObject("Agent");
      o->transform().setPosition(layout().starts[static_cast<size_t>(i)]);
      o->addComponent<NavMeshAgent>();
      o->addComponent<LoopWalker>()->points = layout().loops[static_cast<size_t>(i)];
    }
    for (int i = 0; i < kWarmFrames; ++i) step();
    if (engine.system<NavigationSystem>().agentsOnMesh() != kAgents)
      error = "not every agent is on the mesh";
  }
  // Time is computed from the frame number instead of being summed up, so rounding does not pile
  // up over a long run.
  void step() {
    engine.runFrame(static_cast<double>(frame) * kFrameDt, kFrameDt);
    ++frame;
  }
  // Share of agents walking: both sides should keep theirs busy.
  double walking() {
    int moving = 0;
    engine.forEachObject([&](GameObject& o) {
      if (auto* a = o.getComponent<NavMeshAgent>()) moving += a->velocity().length() > 0.5f;
    });
    return static_cast<double>(moving) / kAgents;
  }
};

// The same mesh and agents, driven on Detour alone.
struct CrowdSide {
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  std::vector<int> ids;
  std::vector<int> next = std::vector<int>(kAgents, 0);
  std::string error;

  CrowdSide() {
    NavMeshInput input;
    {
      // This engine lives only long enough to describe the floor; none is running while the crowd
      // is timed.
      Engine engine;
      int skipped = 0;
      appendSurface(*addFloor(engine), input, skipped);
    }
    NavMeshBuildResult built = buildNavMesh(input);
    // On failure query and crowd stay null, which the destructor allows for but step() does not;
    // callers must look at error first.
    if (!built.mesh) {
      error = built.error;
      return;
    }
    // The query and the crowd keep plain pointers into this mesh. As a member it is destroyed
    // after the destructor's body has freed them both.
    built_ = std::move(built);
    query = dtAllocNavMeshQuery();
    query->init(built_.mesh.get(), 2048);
    crowd = dtAllocCrowd();
    // Room for 256 agents with a radius of at most 0.5. Raising kAgents beyond that makes addAgent
    // return -1, an id step() cannot use.
    crowd->init(256, 0.5f, built_.mesh.get());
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
    for (int i = 0; i < kAgents; ++i) {
      // Zeroed, so that each agent uses avoidance set 0, the one filled in above, and query filter
      // 0.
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
    for (int i = 0; i < kWarmFrames; ++i) step();
  }
  ~CrowdSide() {
    if (crowd) dtFreeCrowd(crowd);
    if (query) dtFreeNavMeshQuery(query);
  }
  // Snaps a point to the nearest polygon within 2 units along each axis; ref is 0 if there is
  // none.
  void onMesh(Vec3 p, float* out, dtPolyRef& ref) {
    const float ext[3] = {2, 2, 2};
    const float c[3] = {p.x, p.y, p.z};
    query->findNearestPoly(c, ext, &filter, &ref, out);
  }
  // Does by hand what LoopWalker does for an agent, then moves the whole crowd, so new targets are
  // handed in before the same frame's update.
  void step() {
    for (int i = 0; i < kAgents; ++i) {
      const dtCrowdAgent* ag = crowd->getAgent(ids[static_cast<size_t>(i)]);
      bool idle = ag->targetState == DT_CROWDAGENT_TARGET_NONE;
      // The corner list holds just the next few turns, so its last entry is the goal only when
      // flagged as the path's end. With 3 corners that entry starts at float 6. An agent whose
      // request is still pending is neither idle nor near and is left alone.
      bool near = ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                  (ag->ncorners == 0 ||
                   ((ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) &&
                    dtVdist(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) <= kNextWithin));
      if (!idle && !near) continue;
      float pos[3];
      dtPolyRef ref = 0;
      int& k = next[static_cast<size_t>(i)];
      onMesh(layout().loops[static_cast<size_t>(i)][static_cast<size_t>(k)], pos, ref);
      // Advances even when the point found no polygon; the agent then tries the following point on
      // the next frame.
      k = (k + 1) % kLoopPoints;
      if (ref) crowd->requestMoveTarget(ids[static_cast<size_t>(i)], ref, pos);
    }
    crowd->update(kFrameDt, nullptr);
  }
  double walking() const {
    int moving = 0;
    for (int id : ids) moving += dtVlen(crowd->getAgent(id)->vel) > 0.5f;
    return static_cast<double>(moving) / kAgents;
  }

 private:
  NavMeshBuildResult built_;
};

void BM_NavMeshAgents(benchmark::State& state) {
  AgentsSide side;
  if (!side.error.empty()) {
    state.SkipWithError(side.error.c_str());
    return;
  }
  for (auto _ : state) side.step();
  state.counters["walking"] = side.walking();
}

void BM_DetourCrowdAlone(benchmark::State& state) {
  CrowdSide side;
  if (!side.error.empty()) {
    state.SkipWithError(side.error.c_str());
    return;
  }
  for (auto _ : state) side.step();
  state.counters["walking"] = side.walking();
}

// Both sides in one run, taking turns in blocks of frames, so that both see
// the same machine state; the figure is the median of the ratios of
// neighbouring blocks, which a busy machine moves least.
void BM_NavigationRatio(benchmark::State& state) {
  AgentsSide agents;
  CrowdSide crowd;
  if (!agents.error.empty() || !crowd.error.empty()) {
    state.SkipWithError((agents.error + crowd.error).c_str());
    return;
  }
  constexpr int kBlock = 60;
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios, ours, theirs;
  for (auto _ : state) {
    // Slot 0 is the agents' time and slot 1 the crowd's, whichever ran first.
    double took[2] = {0, 0};
    // Each side goes first in every other pair.
    for (int turn = 0; turn < 2; ++turn) {
      // With 0 ratios stored, turn 0 runs the agents and turn 1 the crowd; with 1 stored, the
      // order is reversed.
      const bool agentsNow = (turn == 0) == (ratios.size() % 2 == 0);
      auto t0 = Clock::now();
      for (int f = 0; f < kBlock; ++f) agentsNow ? agents.step() : crowd.step();
      took[agentsNow ? 0 : 1] = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ours.push_back(took[0] / kBlock);
    theirs.push_back(took[1] / kBlock);
    ratios.push_back(took[0] / took[1]);
    // Required by UseManualTime; the reported time covers both blocks, 120 frames in all.
    state.SetIterationTime(took[0] + took[1]);
  }
  // Takes a copy because nth_element reorders it, and must not be given an empty list. Of 31
  // values it returns index 15, with 15 on either side.
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["agents_us_per_frame"] = median(ours) * 1e6;
  state.counters["crowd_us_per_frame"] = median(theirs) * 1e6;
  state.counters["ratio"] = median(ratios);
  // The lower share is reported, so that a standstill on either side shows.
  state.counters["walking"] = std::min(agents.walking(), crowd.walking());
  std::printf(
      "ratio NavMeshAgents / DetourCrowdAlone: %.3f (median of %zu paired blocks of %d frames; "
      "target <= 1.5)\n",
      median(ratios), ratios.size(), kBlock);
}

BENCHMARK(BM_DetourCrowdAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavMeshAgents)->Unit(benchmark::kMicrosecond);
// An odd, fixed number of pairs gives the median a true middle value.
BENCHMARK(BM_NavigationRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
}  // namespace tw

// Written out instead of BENCHMARK_MAIN so that the engine's log is off stderr before any
// benchmark builds an engine.
int main(int argc, char** argv) {
  tw::Log::setStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
