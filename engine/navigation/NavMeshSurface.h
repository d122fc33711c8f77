#pragma once
// Static walkable geometry for the navigation mesh. Every active surface of
// the loaded scenes goes into one mesh, built at the start of the first frame
// after the set of surfaces changed (a scene load, a surface enabled or
// disabled); moving a surface afterwards changes nothing until the next build.
//
// Geometry is in the object's local space (its position, rotation and scale
// apply):
//  - `size`/`center`: a solid box whose top face is walked on; a size.y of 0
//    makes it a plane. No box when size.x or size.z is 0.
//  - `triangles`: a baked list of triangles, three corners per triangle.
//  - `obstacles`: boxes cut out of the walkable area, two entries per box:
//    its centre, then its size. The cut grows by the agent radius.
// The agent and cell settings of the first surface enabled set the build.
#include <vector>

#include "engine/scene/Component.h"

namespace tw {

class NavigationSystem;

class NavMeshSurface : public Component {
 public:
  Vec3 size{};
  Vec3 center{};
  std::vector<Vec3> triangles;
  std::vector<Vec3> obstacles;
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.0f;
  float cellSize = 0.2f;
  float cellHeight = 0.1f;

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(NavMeshSurface, Component) {
    TW_FIELD(size);
    TW_FIELD(center);
    TW_FIELD(triangles);
    TW_FIELD(obstacles);
    TW_FIELD(agentRadius);
    TW_FIELD(agentHeight);
    TW_FIELD(agentMaxClimb);
    TW_FIELD(agentMaxSlope);
    TW_FIELD(cellSize);
    TW_FIELD(cellHeight);
  }

 private:
  friend class NavigationSystem;
  NavigationSystem* system_ = nullptr;
};

}  // namespace tw
