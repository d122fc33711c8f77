#pragma once
// Static level geometry from triangle data. A mesh never joins a body: under
// a Rigidbody it still acts as a static shape that follows its transform.
#include <vector>

#include "engine/physics/Collider.h"

namespace tw {

class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three vertex indices per triangle

  ShapeDesc shapeDesc() const override;
  void setMesh(std::vector<Vec3> v, std::vector<int> t) {
    vertices = std::move(v);
    triangles = std::move(t);
    shapeChanged();
  }

  TW_REFLECT(MeshCollider, Collider) {
    TW_FIELD(vertices);
    TW_FIELD(triangles);
  }
};

}  // namespace tw
