/*
 * Turns surfaces into world-space triangles and obstacle boxes, then those into a Detour
 * navigation mesh. `appendSurface` may be called repeatedly to gather several surfaces into one
 * input, whose `hash` identifies its contents. `buildNavMesh` then runs Recast's stages in a fixed
 * order, from voxels through regions and contours to polygons, and packs the outcome for Detour.
 * Failures come back as text in the result with no mesh, and settings that had to be changed are
 * listed in `adjusted`.
 */
#include "engine/navigation/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/navigation/NavMeshSurface.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

// Keeps one build's voxel grid below about 64 MB of voxels.
constexpr long kMaxGridCells = 2048L * 2048L;
// The tallest height, in voxels, that a span's bit field can hold; `buildNavMesh` coarsens the
// cell height to stay within it.
constexpr int kMaxSpanHeight = (1 << RC_SPAN_HEIGHT_BITS) - 1;

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Recast reports failures through its context; the first error line is the
// one worth showing.
class BuildContext : public rcContext {
 public:
  // Logging must be on for `doLog` to be called; the timers are not used.
  BuildContext() : rcContext(true) { enableTimer(false); }
  std::string firstError;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR && firstError.empty())
      firstError.assign(msg, static_cast<size_t>(len));
  }
};

// Makes a Recast free function part of the pointer's type, so each early return in the build
// releases the stages already allocated.
template <class T, void (*Free)(T*)>
struct RecastDeleter {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr =
    std::unique_ptr<rcHeightfield, RecastDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield,
                                   RecastDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, RecastDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RecastDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr =
    std::unique_ptr<rcPolyMeshDetail, RecastDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

void note(std::string& adjusted, const std::string& what) {
  if (!adjusted.empty()) adjusted += "; ";
  adjusted += what;
}

// Values that Recast cannot work with are brought into range, and said so.
NavMeshBuildSettings sanitized(const NavMeshBuildSettings& in, std::string& adjusted) {
  NavMeshBuildSettings s = in;
  auto fix = [&](float& v, float lo, float hi, float fallback, const char* name) {
    // The old value is kept for the report. A NaN also gets reported, because it compares unequal
    // to its replacement; a slope of 95 would be noted as changed to 89.9.
    float was = v;
    if (!std::isfinite(v)) v = fallback;
    v = std::clamp(v, lo, hi);
    if (v != was)
      note(adjusted, std::string(name) + " " + std::to_string(was) + " -> " + std::to_string(v));
  };
  fix(s.cellSize, 0.01f, 10.0f, 0.2f, "cellSize");
  fix(s.cellHeight, 0.01f, 10.0f, 0.1f, "cellHeight");
  fix(s.agentRadius, 0.0f, 100.0f, 0.5f, "agentRadius");
  fix(s.agentHeight, 0.01f, 1000.0f, 2.0f, "agentHeight");
  fix(s.agentMaxClimb, 0.0f, 1000.0f, 0.4f, "agentMaxClimb");
  fix(s.agentMaxSlope, 0.0f, 89.9f, 45.0f, "agentMaxSlope");
  return s;
}

}  // namespace

void NavMeshDeleter::operator()(dtNavMesh* mesh) const {
  // Detour allocates the mesh with its own allocator, so it has to be released the same way and
  // not with `delete`.
  dtFreeNavMesh(mesh);
}

void NavMeshInput::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
  // Every triangle gets three vertices of its own, with none shared: the second one uses indices
  // 3, 4 and 5. The corner order is kept, and Recast takes the facing from it.
  int base = static_cast<int>(verts.size() / 3);
  for (Vec3 v : {a, b, c}) {
    verts.push_back(v.x);
    verts.push_back(v.y);
    verts.push_back(v.z);
  }
  tris.push_back(base);
  tris.push_back(base + 1);
  tris.push_back(base + 2);
}

uint64_t NavMeshInput::hash() const {
  uint64_t h = 1469598103934665603ull;
  // Mixes byte by byte, so the order of triangles and obstacles counts, and so does the exact bit
  // pattern of each float: 0 and -0 hash differently.
  auto mix = [&h](const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(verts.data(), verts.size() * sizeof(float));
  mix(tris.data(), tris.size() * sizeof(int));
  for (const auto& o : obstacles) {
    for (const Vec3& c : o.corners) mix(&c, sizeof c);
    mix(&o.minY, sizeof o.minY);
    mix(&o.maxY, sizeof o.maxY);
  }
  // These are the settings as requested, before `sanitized` changes them. A setting that affects
  // the build has to be listed here, or changing it leaves the hash the same.
  const float s[] = {settings.agentRadius,   settings.agentHeight, settings.agentMaxClimb,
                     settings.agentMaxSlope, settings.cellSize,    settings.cellHeight};
  mix(s, sizeof s);
  return h;
}

// Adds to `input` and `skipped` without clearing them, so the caller can total several surfaces.
// Points pass through the object's transform first, which brings in its position, rotation and
// scale.
void appendSurface(const NavMeshSurface& surface, NavMeshInput& input, int& skipped) {
  const Transform& t = surface.transform();
  auto world = [&t](Vec3 local) { return t.transformPoint(local); };
  auto add = [&](Vec3 a, Vec3 b, Vec3 c) {
    // One NaN or infinite corner would spoil the bounds of the whole grid, so the triangle is left
    // out and counted.
    if (finite(a) && finite(b) && finite(c)) {
      input.addTriangle(a, b, c);
    } else {
      ++skipped;
    }
  };

  Vec3 h = surface.size * 0.5f;
  if (surface.size.x != 0 && surface.size.z != 0) {
    Vec3 c = surface.center;
    // Corners of the top (y+) and bottom faces, going +z then +x, which
    // makes the top's normal point up.
    Vec3 t00 = world(c + Vec3{-h.x, h.y, -h.z}), t01 = world(c + Vec3{-h.x, h.y, h.z});
    Vec3 t11 = world(c + Vec3{h.x, h.y, h.z}), t10 = world(c + Vec3{h.x, h.y, -h.z});
    add(t00, t01, t11);
    add(t00, t11, t10);
    // A size with no height is a flat sheet and needs only the top face.
    if (surface.size.y != 0) {
      Vec3 b00 = world(c + Vec3{-h.x, -h.y, -h.z}), b01 = world(c + Vec3{-h.x, -h.y, h.z});
      Vec3 b11 = world(c + Vec3{h.x, -h.y, h.z}), b10 = world(c + Vec3{h.x, -h.y, -h.z});
      // Wound opposite to the top, so the normal points down and the underside is not walkable.
      add(b00, b11, b01);
      add(b00, b10, b11);
      // Sides: their slope keeps them unwalkable whatever their winding.
      add(b00, b01, t01);
      add(b00, t01, t00);
      add(b10, t10, t11);
      add(b10, t11, b11);
      add(b00, t00, t10);
      add(b00, t10, b10);
      add(b01, b11, t11);
      add(b01, t11, t01);
    }
  }

  // Baked triangles may come from tools of either winding: each one is
  // walked on from its upper side.
  const auto& tri = surface.triangles;
  for (size_t i = 0; i + 2 < tri.size(); i += 3) {
    Vec3 a = world(tri[i]), b = world(tri[i + 1]), c = world(tri[i + 2]);
    // Tested after the transform, so a mirroring scale is corrected too. Swapping two corners
    // reverses the normal.
    if (Vec3::cross(b - a, c - a).y < 0) std::swap(b, c);
    add(a, b, c);
  }
  // One or two leftover points make no triangle and count as a single skipped item.
  if (tri.size() % 3 != 0) skipped += 1;

  const auto& obs = surface.obstacles;
  // Obstacles are stored in pairs, a centre followed by a full size.
  for (size_t i = 0; i + 1 < obs.size(); i += 2) {
    Vec3 oc = obs[i];
    Vec3 oh = obs[i + 1] * 0.5f;
    if (!finite(oc) || !finite(oh)) {
      ++skipped;
      continue;
    }
    // A negative size describes the same box as a positive one.
    oh = {std::fabs(oh.x), std::fabs(oh.y), std::fabs(oh.z)};
    NavMeshObstacleBox box;
    // The footprint of a turned box is the outline of its eight corners seen
    // from above; for the upright boxes levels use, that is the four
    // corners of its base.
    box.corners[0] = world(oc + Vec3{-oh.x, -oh.y, -oh.z});
    box.corners[1] = world(oc + Vec3{-oh.x, -oh.y, oh.z});
    box.corners[2] = world(oc + Vec3{oh.x, -oh.y, oh.z});
    box.corners[3] = world(oc + Vec3{oh.x, -oh.y, -oh.z});
    float lo = 1e30f, hi = -1e30f;
    // On a tilted box any corner may be the lowest or highest, so the height range is taken over
    // all eight.
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
          float y = world(oc + Vec3{sx * oh.x, sy * oh.y, sz * oh.z}).y;
          lo = std::min(lo, y);
          hi = std::max(hi, y);
        }
    box.minY = lo;
    box.maxY = hi;
    input.obstacles.push_back(box);
  }
  if (obs.size() % 2 != 0) skipped += 1;
}

// `result.mesh` is set only at the very end, so a returned result without a mesh means that a
// stage failed and `error` says which.
NavMeshBuildResult buildNavMesh(const NavMeshInput& input) {
  NavMeshBuildResult result;
  if (input.tris.empty()) {
    result.error = "no walkable geometry";
    return result;
  }
  NavMeshBuildSettings s = sanitized(input.settings, result.adjusted);
  const int nverts = static_cast<int>(input.verts.size() / 3);
  const int ntris = static_cast<int>(input.tris.size() / 3);

  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  rcCalcBounds(input.verts.data(), nverts, cfg.bmin, cfg.bmax);
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  // A margin of a cell round the geometry, so that flat or thin input (a
  // single wall) still makes a grid of at least one cell, and room above the
  // highest floor for an agent to stand.
  for (int i : {0, 2}) {
    cfg.bmin[i] -= cfg.cs;
    cfg.bmax[i] += cfg.cs;
  }
  cfg.bmin[1] -= cfg.ch;
  cfg.bmax[1] += s.agentHeight;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  long cells = static_cast<long>(cfg.width) * cfg.height;
  if (cells > kMaxGridCells) {
    float was = cfg.cs;
    // Cell count falls with the square of the cell size, hence the root. A 4096 by 4096 grid is
    // four times over the limit, so a size of 0.2 becomes 0.2 · 2 · 1.01 = 0.404; the extra
    // percent leaves room for rounding. Width and height must then be computed again.
    cfg.cs =
        cfg.cs * std::sqrt(static_cast<float>(cells) / static_cast<float>(kMaxGridCells)) * 1.01f;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    note(result.adjusted, "cellSize " + std::to_string(was) + " -> " + std::to_string(cfg.cs) +
                              " to keep the grid within " + std::to_string(kMaxGridCells) +
                              " cells");
  }
  // Has to be settled before the agent's height and climb are converted below, since both are
  // divided by `cfg.ch`.
  if ((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch > static_cast<float>(kMaxSpanHeight)) {
    float was = cfg.ch;
    cfg.ch = (cfg.bmax[1] - cfg.bmin[1]) / static_cast<float>(kMaxSpanHeight) * 1.01f;
    note(result.adjusted, "cellHeight " + std::to_string(was) + " -> " + std::to_string(cfg.ch) +
                              " for the height of the level");
  }
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Recast wants whole voxels. Height and radius round up and climb rounds down, so the agent is
  // never taken to be smaller or more able than asked: a radius of 0.5 with cells of 0.2 is 2.5,
  // so 3 cells, and a climb of 0.4 with a cell height of 0.15 is 2.67, so 2.
  cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agentHeight / cfg.ch)));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = std::min(254, static_cast<int>(std::ceil(s.agentRadius / cfg.cs)));
  // Twelve world units expressed in cells, 48 for a cell size of 0.25.
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Both areas count cells, so their size in the world changes with `cellSize`: 400 cells of 0.2
  // by 0.2 cover 16 square units.
  cfg.minRegionArea = 8;
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = cfg.cs * 6.0f;
  cfg.detailSampleMaxError = cfg.ch;

  BuildContext ctx;
  // Moves `result` out, so its return value must be returned at once and `result` not used
  // afterwards.
  auto fail = [&](const char* step) {
    result.error = std::string(step) + " failed";
    if (!ctx.firstError.empty()) result.error += ": " + ctx.firstError;
    return std::move(result);
  };

  HeightfieldPtr solid(rcAllocHeightfield());
  if (!solid ||
      !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("heightfield");
  // Zero means unwalkable, and marking changes only triangles that are flat enough. Steep ones are
  // still rasterized, so walls block the space they fill.
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, input.verts.data(), nverts,
                          input.tris.data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, input.verts.data(), nverts, input.tris.data(), areas.data(),
                            ntris, *solid, cfg.walkableClimb))
    return fail("rasterizing");
  // This filter goes first because it makes low steps walkable; the next two can then still reject
  // those at ledges or under ceilings that are too low.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return fail("compact heightfield");
  // The compact form replaces the voxel grid from here on, and freeing it now lowers the memory
  // peak.
  solid.reset();
  // Obstacles sit on the floor: the cut reaches one climb below their base.
  for (const auto& o : input.obstacles) {
    float v[12];
    for (int i = 0; i < 4; ++i) {
      v[i * 3] = o.corners[i].x;
      v[i * 3 + 1] = o.corners[i].y;
      v[i * 3 + 2] = o.corners[i].z;
    }
    // Done before eroding, so the agent's radius is kept clear around obstacles as well as walls.
    // With a base at 0 and a climb of 0.4 the cut starts at -0.4, which catches floor voxels
    // slightly below the box.
    rcMarkConvexPolyArea(&ctx, v, 4, o.minY - s.agentMaxClimb, o.maxY, RC_NULL_AREA, *chf);
  }
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
    return fail("eroding by the agent radius");
  // The region step grows its areas from these distances, so it cannot run before this.
  if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("regions");

  ContoursPtr contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return fail("contours");
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh))
    return fail("polygon mesh");
  contours.reset();
  if (pmesh->npolys == 0) {
    result.error =
        "the geometry has no walkable area (too steep, too low or too narrow for the agent)";
    return result;
  }
  // Polygons store vertex indices in 16 bits, with 0xffff reserved as the "no vertex" mark.
  if (pmesh->nverts >= 0xffff) {
    result.error = "the mesh has too many vertices for one tile; raise cellSize";
    return result;
  }
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh))
    return fail("detail mesh");
  // The height samples for the detail mesh came from this field, so it could not be released
  // sooner.
  chf.reset();

  // Detour's query filters pass a polygon only if it shares a flag with them; left at zero, no
  // polygon could be used.
  for (int i = 0; i < pmesh->npolys; ++i)
    pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof params);
  // These pointers are borrowed, so `pmesh` and `dmesh` must stay alive until the data has been
  // packed into its own buffer.
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // World units here, unlike the voxel counts in `cfg`.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentMaxClimb;
  std::copy(pmesh->bmin, pmesh->bmin + 3, params.bmin);
  std::copy(pmesh->bmax, pmesh->bmax + 3, params.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
    result.error = "Detour could not pack the mesh data";
    return result;
  }
  NavMeshPtr mesh(dtAllocNavMesh());
  if (!mesh) {
    dtFree(data);
    result.error = "out of memory";
    return result;
  }
  // With DT_TILE_FREE_DATA the mesh owns `data` once this succeeds and frees it with itself; on
  // the failure paths the buffer is released by hand.
  if (dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    result.error = "Detour could not load the mesh data";
    return result;
  }
  result.mesh = std::move(mesh);
  result.polygons = pmesh->npolys;
  // These bounds include the margins added to the grid, so they reach beyond the input geometry.
  result.boundsMin = {pmesh->bmin[0], pmesh->bmin[1], pmesh->bmin[2]};
  result.boundsMax = {pmesh->bmax[0], pmesh->bmax[1], pmesh->bmax[2]};
  return result;
}

}  // namespace tw
