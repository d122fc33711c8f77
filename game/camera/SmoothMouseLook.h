#pragma once
// Free look of ground shooting mode: turns its camera by the look input of
// the InputControl on the same object, yaw free, pitch within ±85 degrees,
// eased toward the wanted direction.
#include "engine/core/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/PointerEvents.h"

namespace tw::game {

template <class V>
class InputControlT;

template <class V>
class SmoothMouseLookT : public Component {
 public:
  float sensitivity = 4;
  float sensitivityAmt = 4;
  float minimumY = -85;
  float maximumY = 85;
  float rotationX = 0;
  float rotationY = 0;
  Quat xQuaternion;
  Quat yQuaternion;
  float smoothSpeed = 0.35f;
  float playerMovedTime = 0;
  Quat originalRotation;
  Ref<Transform> myTransform;
  float recoilX = 0;
  float recoilY = 0;
  bool dzAiming = false;
  bool invertVerticalLook = false;
  bool thirdPerson = false;

  static constexpr double kDeadZoneAimingSeconds = 1;

  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;
  void EnableTouch();

  static float ClampAngle(float angle, float min, float max);

  TW_REFLECT(SmoothMouseLookT, Component) {
    TW_FIELD(sensitivity);
    TW_FIELD(sensitivityAmt);
    TW_FIELD(minimumX);
    TW_FIELD(maximumX);
    TW_FIELD(minimumY);
    TW_FIELD(maximumY);
    TW_FIELD(rotationX);
    TW_FIELD(rotationY);
    TW_FIELD(xQuaternion);
    TW_FIELD(yQuaternion);
    TW_FIELD(smoothSpeed);
    TW_FIELD(playerMovedTime);
    TW_FIELD(originalRotation);
    TW_FIELD(myTransform);
    TW_FIELD(recoilX);
    TW_FIELD(recoilY);
    TW_FIELD(dzAiming);
    TW_FIELD(invertVerticalLook);
    TW_FIELD(thirdPerson);
    TW_OP(EnableTouch);
  }

 private:
  Ref<InputControlT<V>> InputComponent;
  float minimumX = -360;
  float maximumX = 360;
};

}  // namespace tw::game
