/*
 * Chooses what a renderer draws and where: a mesh and its materials, its world matrix and its
 * world box. Enabling puts the renderer in one shared list, read through all(), and disabling
 * takes it out. The cached getters go through refreshPose, which recomputes matrix and box
 * together when the pose version, the mesh or the mesh's box differs from those stored.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

namespace tw {
namespace {

std::vector<Ref<MeshRenderer>>& live() {
  static std::vector<Ref<MeshRenderer>> v;
  return v;
}

}  // namespace

void MeshRenderer::setPrimitive(const std::string& name) {
  primitive_ = name;
  // An empty name clears the primitive without a warning.
  primitiveMesh_ = name.empty() ? nullptr : Mesh::primitive(name);
  if (!name.empty() && !primitiveMesh_)
    Log::warning("MeshRenderer: unknown primitive \"" + name + "\" (box, sphere, capsule, " +
                 "cylinder, cone, plane or quad)");
}

void MeshRenderer::setMaterial(AssetRef<Material> m) {
  materials.assign(1, std::move(m));
}

const Material* MeshRenderer::materialFor(size_t submesh) const {
  // With two materials, submeshes 0, 1 and 2 get materials 0, 1 and 1. A null entry is returned as
  // it is, without falling back to the mesh's own.
  if (!materials.empty()) return materials[std::min(submesh, materials.size() - 1)].get();
  const Mesh* m = drawnMesh();
  if (!m || submesh >= m->submeshes.size()) return nullptr;
  int i = m->submeshes[submesh].material;
  return i >= 0 && static_cast<size_t>(i) < m->materials.size() ? m->materials[i].get() : nullptr;
}

Mat4 MeshRenderer::localToWorld() const {
  // One walk up the parents, composing their local matrices from the root
  // down (a world pose read per level would walk the chain again each time).
  const Transform* chain[64];
  int n = 0;
  for (const Transform* t = &transform(); t && n < 64; t = t->parent()) chain[n++] = t;
  Mat4 m;
  // chain[0] is this object, so going backwards multiplies parents on the left of their children.
  for (int i = n - 1; i >= 0; --i) {
    const Transform* t = chain[i];
    m = m * Mat4::trs(t->localPosition(), t->localRotation(), t->localScale());
  }
  return m;
}

Bounds MeshRenderer::worldBounds() const {
  const Mesh* m = drawnMesh();
  Mat4 w = localToWorld();
  if (!m) {
    Vec3 p = w.transformPoint({});
    return {p, p};
  }
  return boundsOf(*m, w);
}

void MeshRenderer::refreshPose() const {
  const Mesh* m = drawnMesh();
  const uint64_t v = transform().poseVersion();
  // The mesh's box too: a mesh made where a freed one was is not the same mesh.
  if (v == pose_.version && m == pose_.mesh &&
      (!m || (m->boundsMin == pose_.meshMin && m->boundsMax == pose_.meshMax)))
    return;
  pose_.model = localToWorld();
  if (m) {
    pose_.bounds = boundsOf(*m, pose_.model);
    pose_.meshMin = m->boundsMin;
    pose_.meshMax = m->boundsMax;
  } else {
    Vec3 p = pose_.model.transformPoint({});
    pose_.bounds = {p, p};
  }
  pose_.version = v;
  pose_.mesh = m;
}

Bounds MeshRenderer::boundsOf(const Mesh& m, const Mat4& w) {
  // The box of the mesh's box: centre moved, extents through |M|.
  Vec3 c = (m.boundsMin + m.boundsMax) * 0.5f;
  Vec3 e = (m.boundsMax - m.boundsMin) * 0.5f;
  Vec3 wc = w.transformPoint(c);
  // Row by row, absolute values add up the farthest reach along each world axis, so the box still
  // holds the mesh's box when turned. A quarter turn about y takes extents (2, 1, 0.5) to (0.5, 1,
  // 2).
  Vec3 we{std::fabs(w.m[0]) * e.x + std::fabs(w.m[4]) * e.y + std::fabs(w.m[8]) * e.z,
          std::fabs(w.m[1]) * e.x + std::fabs(w.m[5]) * e.y + std::fabs(w.m[9]) * e.z,
          std::fabs(w.m[2]) * e.x + std::fabs(w.m[6]) * e.y + std::fabs(w.m[10]) * e.z};
  return {wc - we, wc + we};
}

const std::vector<Ref<MeshRenderer>>& MeshRenderer::all() {
  return live();
}

void MeshRenderer::onEnable() {
  live().push_back(this);
}

void MeshRenderer::onDisable() {
  auto& v = live();
  // Drops entries whose renderer is gone as well.
  std::erase_if(v, [this](const Ref<MeshRenderer>& r) { return !r || r.get() == this; });
}

}  // namespace tw
