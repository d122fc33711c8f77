#include "engine/standard/WallBetween.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

bool wallBetween(Engine& e, Vec3 from, Vec3 to, uint32_t layers, const Transform* target) {
  const Vec3 d = to - from;
  const float length = d.length();
  if (length < 1e-3f) return false;
  const Vec3 dir = d * (1 / length);
  PhysicsWorld& world = e.system<PhysicsWorld>();
  float travelled = 0;
  RaycastHit hit;
  for (int i = 0; i < 6 && travelled < length; ++i) {
    if (!world.raycast(from + dir * travelled, dir, length - travelled, layers, hit)) return false;
    const GameObject* o = hit.object;
    bool through = !o || hit.rigidbody || (hit.collider && hit.collider->isTrigger) ||
                   o->getComponentInParent<Animator>();
    // The target's own shapes: on it or under it, or on an object above it
    // (a figure whose shape is on its root).
    for (const Transform* t = o ? &o->transform() : nullptr; t && target && !through;
         t = t->parent())
      through = t == target;
    for (const Transform* t = target; t && !through; t = t->parent())
      through = t == &o->transform();
    if (!through) return true;
    travelled += hit.distance + 1e-3f;
  }
  return false;
}

}  // namespace tw
