#include "game/camera/CameraSmoothFollow.h"

#include "engine/math/Mathf.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"
#include "game/level/CamStats.h"

namespace tw::game {

template <class V>
void CameraSmoothFollowT<V>::onStart() {
  GameObject* t = target.get();
  if (!t) return;
  followStats = t->template getComponent<CamStatsT<V>>();
  // A target without camera settings leaves the scene's own values.
  if (CamStatsT<V>* s = followStats.get()) {
    distance = s->distance;
    height = s->height;
    damping = s->heightDamping;
  }
}

template <class V>
void CameraSmoothFollowT<V>::onFixedStep() {
  // The target may be gone (the player is destroyed after its death).
  GameObject* t = target.get();
  if (!t) return;
  const Transform& tt = t->transform();
  const float dt = engine().time().deltaTime();
  Transform& self = transform();
  // Given in the target's own space, so the point turns with the target: the defaults make it (0,
  // 3, -3).
  Vec3 wanted = tt.transformPoint({0, height, followBehind ? -distance : distance});
  // A step of 0.02 s with damping 5 closes a tenth of the remaining gap.
  self.setPosition(Vec3::lerp(self.position(), wanted, dt * damping));
  Quat look = Quat::lookRotation(tt.position() - self.position(), tt.up());
  self.setRotation(smoothRotation ? Quat::slerp(self.rotation(), look, dt * rotationDamping)
                                  : look);
  RaycastHit wall;
  // The line runs to the wanted point, not to the eased one, and a hit overrides the easing; the
  // next step eases on from the wall.
  if (engine().template system<PhysicsWorld>().linecast(tt.position(), wanted, kWallLayers, wall))
    self.setPosition(wall.point);
}

template class CameraSmoothFollowT<Qen>;
template class CameraSmoothFollowT<Zyr>;

}  // namespace tw::game
