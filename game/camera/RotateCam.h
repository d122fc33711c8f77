#pragma once
// The transformation camera: shown at `camPosition` when a transformation
// starts, it circles the target for 6 s, one way for 3 s and back for 3 s.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class RotateCamT : public Component {
 public:
  static constexpr float kDegreesPerSecond = 40;  // 20 × 2
  static constexpr double kTurnAfter = 3;
  static constexpr double kHideAfter = 6;

  Ref<GameObject> target;
  Ref<GameObject> camPosition;

  void onStart() override;
  void onUpdate() override;
  void StartRotation();
  void ChangeDir();
  void Disable();
  bool turnedBack() const { return forward; }

  TW_REFLECT(RotateCamT, Component) {
    TW_FIELD(target);
    TW_FIELD(camPosition);
    TW_FIELD(forward);
    TW_OP(StartRotation);
    TW_OP(ChangeDir);
    TW_OP(Disable);
  }

 private:
  bool forward = false;
};

}  // namespace tw::game
