#pragma once
// The plane form's follow camera: every physics step it eases toward a point
// above and behind (or in front of) its target, turns to face it and stays
// in front of walls of the default layer.
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class CamStatsT;

template <class V>
class CameraSmoothFollowT : public Component {
 public:
  static constexpr uint32_t kWallLayers = 1;  // the default layer only

  Ref<GameObject> target;
  float distance = 3;
  float height = 3;
  float damping = 5;
  bool smoothRotation = true;
  bool followBehind = true;
  float rotationDamping = 10;

  void onStart() override;
  void onFixedStep() override;

  TW_REFLECT(CameraSmoothFollowT, Component) {
    TW_FIELD(target);
    TW_FIELD(distance);
    TW_FIELD(height);
    TW_FIELD(damping);
    TW_FIELD(smoothRotation);
    TW_FIELD(followBehind);
    TW_FIELD(rotationDamping);
    TW_FIELD(followStats);
  }

 private:
  Ref<CamStatsT<V>> followStats;
};

// The transformation camera: shown at `camPosition` when a transformation
// starts, it circles the target for 6 s, one way for 3 s and back for 3 s.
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
