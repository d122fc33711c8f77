#include "game/camera/SmoothMouseLook.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"
#include "game/player/InputControl.h"

namespace tw::game {

template <class V>
float SmoothMouseLookT<V>::ClampAngle(float angle, float min, float max) {
  // fmod keeps the sign, so 370 becomes 10 and -370 becomes -10; with limits of ±360 the yaw wraps
  // and is not stopped.
  return mathf::clamp(std::fmod(angle, 360.0f), min, max);
}

template <class V>
void SmoothMouseLookT<V>::onEnable() {
  InputComponent = gameObject().template getComponent<InputControlT<V>>();
  if (auto* body = gameObject().template getComponent<Rigidbody>()) body->setFreezeRotation(true);
  myTransform = &transform();
  // Takes the heading alone as the base. onDisable zeroes the angles, so a look that is enabled
  // again goes on from where the object faces, with its pitch back at level.
  originalRotation = Quat::euler(0, transform().eulerAngles().y, 0);
  sensitivityAmt = sensitivity;
  engine().input().setCursorVisible(false);
  dzAiming = true;
  callLater("EnableTouch", kDeadZoneAimingSeconds);
}

template <class V>
void SmoothMouseLookT<V>::onDisable() {
  rotationX = rotationY = recoilX = recoilY = 0;
  // The cursor is free again once nothing looks with it (also when the
  // scene that held the camera is unloaded).
  Input& input = engine().input();
  input.setCursorLocked(false);
  input.setCursorVisible(true);
}

template <class V>
void SmoothMouseLookT<V>::EnableTouch() {
  dzAiming = false;
}

template <class V>
void SmoothMouseLookT<V>::onUpdate() {
  Input& input = engine().input();
  const float ts = engine().time().timeScale();
  const float sdt = engine().time().smoothDeltaTime();
  // Besides freeing the cursor while time stands still, the early return keeps the division by ts
  // below away from zero.
  if (ts <= 0 || sdt <= 0) {
    input.setCursorLocked(false);
    input.setCursorVisible(true);
    return;
  }
  input.setCursorLocked(true);
  input.setCursorVisible(false);
  float lookX = 0, lookY = 0;
  if (const InputControlT<V>* in = InputComponent.get()) {
    // A look value that is not a number would stay in the angles for good.
    lookX = std::isfinite(in->lookX) ? in->lookX : 0.0f;
    lookY = std::isfinite(in->lookY) ? in->lookY : 0.0f;
  }
  if (!dzAiming) {
    rotationX += lookX * sensitivityAmt * ts;
    rotationY += (invertVerticalLook ? -lookY : lookY) * sensitivityAmt * ts;
  }
  // Recoil beyond the room left is moved into rotationY, which leaves their sum as it was. With
  // lookY 2, an amount of 4 and time scale 1, the bound is 85 - 8 = 77.
  if (maximumY - lookY * sensitivityAmt * ts < recoilY) {
    rotationY += recoilY;
    recoilY = 0;
  }
  if (maximumX - lookX * sensitivityAmt * ts < recoilX) {
    rotationX += recoilX;
    recoilX = 0;
  }
  rotationX = ClampAngle(rotationX, minimumX, maximumX);
  // The limits shift by the recoil so that the sum keeps to them: a recoil of 5 allows -90 to 80
  // here, hence -85 to 85 in all.
  rotationY = ClampAngle(rotationY, minimumY - recoilY, maximumY - recoilY);
  xQuaternion = Quat::angleAxis(rotationX + recoilX, Vec3::up());
  yQuaternion = Quat::angleAxis(rotationY + recoilY, Vec3::left());
  // In third person the angles and both quaternions stay current; just the turn of this object is
  // left out.
  if (thirdPerson) return;
  Transform& self = transform();
  Quat wanted = originalRotation * xQuaternion * yQuaternion;
  // A smoothed frame of 1/60 s at time scale 1 eases 0.35 of the way. Until 0.1 s after
  // playerMovedTime the direction is set outright instead.
  if (engine().time().time() > playerMovedTime + 0.1) {
    self.setRotation(Quat::slerp(self.rotation(), wanted, smoothSpeed * sdt * 60 / ts));
  } else {
    self.setRotation(wanted);
  }
  // Easing between two level directions can tilt the horizon, so the roll is taken out again.
  Vec3 e = self.eulerAngles();
  self.setEulerAngles({e.x, e.y, 0});
}

template class SmoothMouseLookT<Qen>;
template class SmoothMouseLookT<Zyr>;

}  // namespace tw::game
