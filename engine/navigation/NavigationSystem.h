#pragma once
// The engine's navigation: one mesh built from the active NavMeshSurfaces
// and one crowd of the enabled NavMeshAgents on it. `engine.system<
// NavigationSystem>()` makes it; surfaces and agents make it on creation.
//
// Frame: at the frame's start (after a scene load completed) the mesh is
// rebuilt when the set of surfaces changed, and agents join the crowd; after
// the every-frame hooks the crowd steps by the frame's scaled time (nothing
// moves at time scale 0) and agents write their transforms, so after-frame
// hooks and cameras see the new poses.
//
// Agents enabled while the loaded scenes have no mesh stand still, with one
// error line per scene load.
#include <chrono>
#include <memory>
#include <vector>

#include "engine/runtime/Engine.h"

namespace tw {

class NavMeshAgent;
class NavMeshSurface;

class NavigationSystem : public EngineSystem {
 public:
  explicit NavigationSystem(Engine& engine);
  ~NavigationSystem() override;

  bool hasMesh() const;
  // Polygons of the current mesh; 0 without one.
  int polygonCount() const;
  // The mesh point nearest `position` within `maxDistance`; false if none.
  bool samplePosition(Vec3 position, float maxDistance, Vec3& hit) const;
  // Builds now when the set of surfaces changed since the last build.
  void rebuildIfNeeded();
  int agentsOnMesh() const;
  // Nearest-polygon searches made on the meshes so far (each costs a walk of
  // the mesh's tree).
  uint64_t meshSearches() const;
  // Time spent inside Detour's crowd update so far: what the library costs,
  // for benchmarks to weigh the whole frame against.
  std::chrono::nanoseconds libraryTime() const { return libraryTime_; }

  void onFrameBegin() override;
  void onAfterUpdate() override;

  // ---- used by NavMeshSurface and NavMeshAgent ----
  void addSurface(NavMeshSurface& surface);
  void removeSurface(NavMeshSurface& surface);
  void addAgent(NavMeshAgent& agent);
  void removeAgent(NavMeshAgent& agent);
  bool warp(NavMeshAgent& agent, Vec3 position);
  void resetPath(NavMeshAgent& agent);
  float remainingDistance(const NavMeshAgent& agent) const;
  Vec3 velocity(const NavMeshAgent& agent) const;

 private:
  struct Detour;

  void build();
  void makeCrowd(int capacity);
  bool joinCrowd(NavMeshAgent& agent);
  void leaveCrowd(NavMeshAgent& agent);
  void syncParams(NavMeshAgent& agent, bool force);
  void submitTarget(NavMeshAgent& agent);
  void reportNoMesh(const std::string& why);
  void writePose(NavMeshAgent& agent, float dt);

  Engine& engine_;
  std::unique_ptr<Detour> dt_;
  std::vector<NavMeshSurface*> surfaces_;
  std::vector<NavMeshAgent*> agents_;  // every enabled agent
  std::vector<NavMeshAgent*> slots_;   // by crowd index
  bool dirty_ = false;
  uint64_t builtHash_ = 0;
  // Counts the meshes made, so that what an agent found on one is not read
  // back on another (an agent's 0 matches none).
  uint64_t meshNumber_ = 1;
  std::chrono::nanoseconds libraryTime_{};
  bool reportedNoMesh_ = false;
};

}  // namespace tw
