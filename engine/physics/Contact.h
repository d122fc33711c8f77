#pragma once
// What a contact callback learns about a touch between two collision shapes.
// A Contact lives only for the duration of the callback that receives it.
#include <span>

#include "engine/math/Vector.h"

namespace tw {

class Collider;
class GameObject;
class Rigidbody;

struct ContactPoint {
  Vec3 point;        // on the other shape's surface
  Vec3 normal;       // out of the other shape, toward this one
  float separation;  // negative while the shapes overlap
};

struct Contact {
  static constexpr int kMaxPoints = 4;

  GameObject* otherObject = nullptr;  // the object that carries the other shape
  Collider* otherCollider = nullptr;
  Rigidbody* otherRigidbody = nullptr;  // null when the other shape has no body
  Collider* thisCollider = nullptr;
  // Velocity of this side minus the other's at the touch, as they were
  // before the step that made the contact (so an impact still reads as one).
  Vec3 relativeVelocity;
  int pointCount = 0;  // 0 for an exit
  ContactPoint points[kMaxPoints];

  std::span<const ContactPoint> contacts() const {
    return {points, static_cast<size_t>(pointCount)};
  }
};

}  // namespace tw
