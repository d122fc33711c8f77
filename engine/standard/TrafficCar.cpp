#include "engine/standard/TrafficCar.h"

#include "engine/runtime/Engine.h"
#include "engine/standard/TrafficSystem.h"

namespace tw {

void TrafficCar::onCreate() {
  system_ = &engine().system<TrafficSystem>();
}

void TrafficCar::onEnable() {
  engineSound_ = gameObject().getComponent<AudioSource>();
  if (system_) system_->add(*this);
}

void TrafficCar::onDisable() {
  if (system_) system_->remove(*this);
}

}  // namespace tw
