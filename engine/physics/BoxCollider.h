/*
 * Describes a box shape by its centre and size; the setters also pass the change on to the physics
 * world.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace tw {

class BoxCollider : public Collider {
 public:
  Vec3 center{};
  Vec3 size{1, 1, 1};

  ShapeDesc shapeDesc() const override;
  void setCenter(Vec3 c) {
    center = c;
    shapeChanged();
  }
  void setSize(Vec3 s) {
    size = s;
    shapeChanged();
  }

  TW_REFLECT(BoxCollider, Collider) {
    TW_FIELD(center);
    TW_FIELD(size);
  }
};

}  // namespace tw
