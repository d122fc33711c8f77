#pragma once
// A collision shape as its collider describes it, in the collider object's
// own space before scale. The physics world builds its shapes from these and
// rebuilds one when its description changes.
#include <vector>

#include "engine/math/Vector.h"

namespace tw {

enum class ShapeKind { Box, Sphere, Capsule, Mesh };

struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center{};
  Vec3 size{1, 1, 1};                           // box
  float radius = 0.5f;                          // sphere, capsule
  float height = 2.0f;                          // capsule, end to end
  int direction = 1;                            // capsule axis: 0 x, 1 y, 2 z
  const std::vector<Vec3>* vertices = nullptr;  // mesh
  const std::vector<int>* triangles = nullptr;  // mesh, three indices each

  bool sameAs(const ShapeDesc& o) const {
    return kind == o.kind && center == o.center && size == o.size && radius == o.radius &&
           height == o.height && direction == o.direction && sameMesh(o);
  }

 private:
  bool sameMesh(const ShapeDesc& o) const {
    auto data = [](const auto* v) { return v ? static_cast<const void*>(v->data()) : nullptr; };
    auto count = [](const auto* v) { return v ? v->size() : size_t{0}; };
    return data(vertices) == data(o.vertices) && count(vertices) == count(o.vertices) &&
           data(triangles) == data(o.triangles) && count(triangles) == count(o.triangles);
  }
};

}  // namespace tw
