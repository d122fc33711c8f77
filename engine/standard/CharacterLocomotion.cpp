#include "engine/standard/CharacterLocomotion.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"

namespace tw {

void CharacterLocomotion::move(Vec3 worldMove, bool) {
  if (worldMove.sqrLength() > 1) worldMove = worldMove.normalized();
  move_ = worldMove;
}

void CharacterLocomotion::onUpdate() {
  float dt = engine().time().deltaTime();
  Vec3 flat{move_.x, 0, move_.z};
  if (flat.sqrLength() < 1e-6f || dt <= 0) return;
  Transform& t = transform();
  Quat want = Quat::lookRotation(flat);
  t.setRotation(Quat::rotateTowards(t.rotation(), want, turnSpeed * dt));
  t.setPosition(t.position() + flat * (moveSpeed * dt));
}

void CharacterLocomotionInput::onStart() {
  locomotion_ = gameObject().getComponent<CharacterLocomotion>();
}

void CharacterLocomotionInput::onUpdate() {
  CharacterLocomotion* loco = locomotion_.get();
  if (!loco) return;
  InputLayer& in = engine().input().virtualInput();
  float h = takeHorizontalInput ? in.axis("Horizontal") : 0.0f;
  float v = in.axis("Vertical");
  Vec3 forward = Vec3::forward(), right = Vec3::right();
  if (Transform* cam = cameraTransform.get()) {
    forward = Vec3::projectOnPlane(cam->forward(), Vec3::up()).normalized();
    right = Vec3::cross(Vec3::up(), forward);
  }
  loco->move(forward * v + right * h);
}

}  // namespace tw
