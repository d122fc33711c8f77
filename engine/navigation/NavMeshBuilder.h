#pragma once
// Turns walkable triangles and carved-out obstacle boxes into a Detour
// navigation mesh (one tile) with Recast. Internal to the navigation
// subsystem and its benchmarks: game code sees NavigationSystem only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector.h"

class dtNavMesh;

namespace tw {

class NavMeshSurface;

struct NavMeshBuildSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.0f;  // degrees
  float cellSize = 0.2f;
  float cellHeight = 0.1f;
};

// A box whose volume is cut out of the walkable area: its footprint (four
// world-space corners in order) between two heights.
struct NavMeshObstacleBox {
  Vec3 corners[4];
  float minY = 0;
  float maxY = 0;
};

struct NavMeshInput {
  std::vector<float> verts;  // x, y, z per vertex, world space
  std::vector<int> tris;     // three vertex indices per triangle
  std::vector<NavMeshObstacleBox> obstacles;
  NavMeshBuildSettings settings;

  void addTriangle(Vec3 a, Vec3 b, Vec3 c);
  // Identifies the input, so that a scene load that brings the same
  // geometry keeps the mesh it has.
  uint64_t hash() const;
  bool empty() const { return tris.empty(); }
};

// Appends a surface's walkable box, triangles and obstacles in world space.
// Triangles with non-finite corners are left out and counted in `skipped`.
void appendSurface(const NavMeshSurface& surface, NavMeshInput& input, int& skipped);

struct NavMeshDeleter {
  void operator()(dtNavMesh* mesh) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

struct NavMeshBuildResult {
  NavMeshPtr mesh;
  std::string error;     // why no mesh came out
  std::string adjusted;  // settings changed to keep the build bounded
  int polygons = 0;
  Vec3 boundsMin{};
  Vec3 boundsMax{};
};

NavMeshBuildResult buildNavMesh(const NavMeshInput& input);

}  // namespace tw
