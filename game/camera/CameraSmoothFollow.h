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

}  // namespace tw::game
