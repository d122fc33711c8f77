#pragma once
// Per-target camera settings, read by the follow cameras.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class CamStatsT : public Component {
 public:
  float distance = 0;
  float height = 0;
  float rotationDamping = 0;
  float heightDamping = 0;

  TW_REFLECT(CamStatsT, Component) {
    TW_FIELD(distance);
    TW_FIELD(height);
    TW_FIELD(rotationDamping);
    TW_FIELD(heightDamping);
  }
};

}  // namespace tw::game
