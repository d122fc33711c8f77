#pragma once
// Draws a mesh at its object's pose with a list of materials. The mesh is a
// glTF asset (`mesh`) or, when none is set, a built-in primitive named by
// `primitive` ("box", "sphere", "capsule", "cylinder", "cone", "plane",
// "quad"). Submesh i is drawn with materials[i], or with the last material
// when the list is shorter; with no materials at all, with the look the mesh
// file gives it (plain white for primitives).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/math/Matrix.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

namespace tw {

struct Bounds {
  Vec3 min{};
  Vec3 max{};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
};

class MeshRenderer : public Component {
 public:
  AssetRef<Mesh> mesh;
  std::vector<AssetRef<Material>> materials;
  bool castShadows = true;
  bool receiveShadows = true;
  // Light added over the materials while its alpha is above 0 (a hit
  // flash): colour times alpha, drawn as emission. It never changes the
  // materials, so a material swap during a flash stays.
  Color flash = Color::clear();

  const std::string& primitive() const { return primitive_; }
  // An unknown name logs a warning and draws nothing.
  void setPrimitive(const std::string& name);

  // What is drawn: the asset, else the primitive, else null.
  const Mesh* drawnMesh() const { return mesh ? mesh.get() : primitiveMesh_.get(); }
  std::shared_ptr<const Mesh> sharedDrawnMesh() const {
    return mesh ? std::shared_ptr<const Mesh>(mesh.ptr) : primitiveMesh_;
  }
  // The first material, or null.
  Material* material() const { return materials.empty() ? nullptr : materials.front().get(); }
  // Replaces every material with this one (a wrecked car's look).
  void setMaterial(AssetRef<Material> m);
  // The material submesh `i` is drawn with, or null for the mesh's own look.
  const Material* materialFor(size_t submesh) const;

  // The object's world pose as a matrix, and the mesh's box around it.
  Mat4 localToWorld() const;
  Bounds worldBounds() const;
  // The box around a mesh's box placed by `model`.
  static Bounds boundsOf(const Mesh& mesh, const Mat4& model);
  // localToWorld() and the drawn mesh's box around it, worked out again only
  // when this transform or a parent has moved since, or the mesh changed.
  const Mat4& cachedLocalToWorld() const {
    refreshPose();
    return pose_.model;
  }
  const Bounds& cachedWorldBounds() const {
    refreshPose();
    return pose_.bounds;
  }

  // Kept for the frame builder between frames: the body this renderer is
  // drawn with (on its object or up to a few parents), looked up again when
  // the transform's pose version or the count of bodies made differs from
  // the one seen; and that body's world pose as of its own pose version.
  struct BodyCache {
    uint64_t lookupVersion = 0;
    uint64_t bodiesMade = 0;
    Ref<Component> body;
    bool found = false;
    uint64_t poseVersion = 0;
    Vec3 at{};
    Quat rotation{};
  };
  mutable BodyCache bodyCache;

  // Renderers drawn this frame: enabled ones on active objects.
  static const std::vector<Ref<MeshRenderer>>& all();

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(MeshRenderer, Component) {
    TW_FIELD(mesh);
    r.property("primitive", &MeshRenderer::primitive, &MeshRenderer::setPrimitive, true);
    TW_FIELD(materials);
    TW_FIELD(castShadows);
    TW_FIELD(receiveShadows);
  }

 private:
  std::string primitive_;
  std::shared_ptr<const Mesh> primitiveMesh_;

  struct PoseCache {
    uint64_t version = 0;
    const Mesh* mesh = nullptr;
    Vec3 meshMin{}, meshMax{};
    Mat4 model;
    Bounds bounds;
  };
  void refreshPose() const;
  mutable PoseCache pose_;
};

}  // namespace tw
