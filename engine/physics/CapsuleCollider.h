#pragma once
#include "engine/physics/Collider.h"

namespace tw {

// A cylinder with hemispherical ends along one of the object's axes.
class CapsuleCollider : public Collider {
 public:
  Vec3 center{};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // 0 x, 1 y, 2 z; may change while the game runs

  ShapeDesc shapeDesc() const override;
  void setCenter(Vec3 c) {
    center = c;
    shapeChanged();
  }
  void setRadius(float r) {
    radius = r;
    shapeChanged();
  }
  void setHeight(float h) {
    height = h;
    shapeChanged();
  }
  void setDirection(int d);

  TW_REFLECT(CapsuleCollider, Collider) {
    TW_FIELD(center);
    TW_FIELD(radius);
    TW_FIELD(height);
    TW_FIELD(direction);
  }
};

}  // namespace tw
