#pragma once
// Drives every traffic car once a physics step: along its loop, slowing for
// the nearest car or yield target ahead. Allocates nothing while driving.
#include <vector>

#include "engine/core/Engine.h"

namespace tw {

class TrafficCar;

class TrafficSystem : public EngineSystem {
 public:
  explicit TrafficSystem(Engine& engine);

  void add(TrafficCar& car);
  void remove(TrafficCar& car);
  size_t carCount() const { return cars_.size(); }

  void onFixedStep() override;

 private:
  void drive(TrafficCar& car, float dt);
  float clearance(const TrafficCar& car, Vec3 at, Vec3 forward) const;

  Engine& engine_;
  std::vector<TrafficCar*> cars_;
};

}  // namespace tw
