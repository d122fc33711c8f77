#pragma once
// Base of the collision shapes. A shape on an object with a Rigidbody, or on
// a child of one, moves with that body; any other shape is static and
// follows its transform. A trigger shape reports overlaps instead of
// pushing. Disabling the component takes the shape out of the world.
#include "engine/physics/Contact.h"
#include "engine/physics/ShapeDesc.h"
#include "engine/scene/Component.h"

namespace tw {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger = false;

  ~Collider() override;

  // The body this shape moves with, or null for a static shape.
  Rigidbody* attachedRigidbody() const;
  // The point of the shape nearest to `p` in world space; `p` itself when it
  // lies inside.
  Vec3 closestPoint(Vec3 p) const;
  // True when the world point lies inside the shape's volume (never for a
  // mesh, which has no inside).
  bool containsPoint(Vec3 p) const;
  // In the world: enabled, on an active object, with a usable shape.
  bool inWorld() const { return slot_ >= 0; }

  // The shape in the object's space, before scale.
  virtual ShapeDesc shapeDesc() const = 0;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  TW_REFLECT(Collider, Component) { TW_FIELD(isTrigger); }

 protected:
  // A changed field reaches the world at the next step or query on its own;
  // this applies it at once.
  void shapeChanged();

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  int slot_ = -1;
};

}  // namespace tw
