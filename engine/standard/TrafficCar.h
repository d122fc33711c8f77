#pragma once
// A car of the traffic simulation: drives a closed loop of road points (the
// children of `route`, in child order) at its own speed, keeps its distance
// to the car ahead and brakes for `yieldTo` (the player). Once `crashed` is
// set it no longer drives and is left to physics.
#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class TrafficSystem;

class TrafficCar : public Component {
 public:
  bool crashed = false;
  float speed = 8.0f;           // cruising speed, m/s
  Ref<Transform> route;         // the loop of road points
  int startPoint = 0;           // the first point driven to
  float brakeDistance = 10.0f;  // starts braking for what is this near ahead
  float stopGap = 3.0f;         // and stands this far behind it
  float acceleration = 4.0f;    // m/s², braking twice as hard
  Ref<Transform> yieldTo;

  float currentSpeed() const { return currentSpeed_; }
  int nextPoint() const { return next_; }

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(TrafficCar, Component) {
    TW_FIELD(crashed);
    TW_FIELD(speed);
    TW_FIELD(route);
    TW_FIELD(startPoint);
    TW_FIELD(brakeDistance);
    TW_FIELD(stopGap);
    TW_FIELD(acceleration);
    TW_FIELD(yieldTo);
    TW_PROPERTY("currentSpeed", currentSpeed, refuseFloat);
  }

 private:
  friend class TrafficSystem;
  void refuseFloat(float) {}

  TrafficSystem* system_ = nullptr;
  Ref<AudioSource> engineSound_;  // the car's own engine loop, if it has one
  bool heard_ = false;            // among the cars whose engines play
  float currentSpeed_ = 0;
  int next_ = -1;  // −1 until the route is taken
  bool warned_ = false;
};

}  // namespace tw
