#pragma once
// Drives every traffic car once a physics step: along its loop, slowing for
// the nearest car or yield target ahead. Allocates nothing while driving.
#include <vector>

#include "engine/runtime/Engine.h"
#include "engine/standard/TrafficGrid.h"

namespace tw {

class TrafficCar;

class TrafficSystem : public EngineSystem {
 public:
  explicit TrafficSystem(Engine& engine);

  void add(TrafficCar& car);
  void remove(TrafficCar& car);
  size_t carCount() const { return cars_.size(); }

  // Engine loops of this many cars at most play at once: the nearest ones
  // within their sources' maxDistance of the listener, so that a city's
  // traffic leaves the mixer's voices to the rest of the game.
  static constexpr int kHeardCars = 8;

  void onFixedStep() override;
  // Starts and stops the cars' engine loops by the rule above.
  void updateEngineSounds();

 private:
  void drive(int index, float dt);
  float clearance(const TrafficCar& car, Vec3 at, Vec3 forward) const;

  Engine& engine_;
  std::vector<TrafficCar*> cars_;
  // Where each car of cars_ is, by the same numbers; laid out again at the
  // start of every step (cars may have been moved since) and kept up as cars
  // drive.
  TrafficGrid grid_;
};

}  // namespace tw
