#include "engine/standard/FollowCamera.h"

#include "engine/math/Mathf.h"
#include "engine/runtime/Engine.h"

namespace tw {

void FollowCamera::onLateUpdate() {
  Transform* t = target.get();
  if (!t) return;
  float dt = engine().time().deltaTime();
  Transform& self = transform();
  float wantedYaw = t->eulerAngles().y;
  float wantedHeight = t->position().y + height;
  // With damping 3 and a 0.02 s frame, 6% of the remaining angle is closed.
  float yaw = mathf::lerpAngle(self.eulerAngles().y, wantedYaw, rotationDamping * dt);
  float y = mathf::lerp(self.position().y, wantedHeight, heightDamping * dt);
  Vec3 p = t->position() - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
  p.y = y;
  self.setPosition(p);
  self.lookAt(t->position());
}

}  // namespace tw
