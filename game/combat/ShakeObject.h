#pragma once
// Shakes the camera for a while by random offsets; the camera behaviour in
// charge pulls it back. Game two's camera takes the fields but never shakes.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class ShakeObjectT : public Component {
 public:
  float shakeTimer = -1;  // idle while below 0
  float shakeAmount = 0;

  void onUpdate() override;
  void onDisable() override;

  void ShakeCamera(float shakePower, float shakeDuration) {
    shakeTimer = shakeDuration;
    shakeAmount = shakePower;
  }

  TW_REFLECT(ShakeObjectT, Component) {
    TW_FIELD(shakeTimer);
    TW_FIELD(shakeAmount);
    TW_OP(ShakeCamera);
  }
};

}  // namespace tw::game
