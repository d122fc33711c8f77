/*
 * Describes a ball-shaped collider by centre and radius; the setters report changes through
 * shapeChanged, which a direct write to the fields skips.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace tw {

class SphereCollider : public Collider {
 public:
  Vec3 center{};
  float radius = 0.5f;

  ShapeDesc shapeDesc() const override;
  void setCenter(Vec3 c) {
    center = c;
    shapeChanged();
  }
  void setRadius(float r) {
    radius = r;
    shapeChanged();
  }

  TW_REFLECT(SphereCollider, Collider) {
    TW_FIELD(center);
    TW_FIELD(radius);
  }
};

}  // namespace tw
