#pragma once
// A car of the traffic simulation: drives a closed loop of road points at
// its own speed, keeps its distance to the car ahead and brakes for the
// player; once `crashed` is set it no longer drives and is left to physics.
#include "engine/scene/Component.h"

namespace tw {

class TrafficCar : public Component {
 public:
  bool crashed = false;
  float speed = 8.0f;

  TW_REFLECT(TrafficCar, Component) {
    TW_FIELD(crashed);
    TW_FIELD(speed);
  }
};

}  // namespace tw
