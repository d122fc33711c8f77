#include "engine/navigation/NavMeshAgent.h"

#include <limits>

#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

void NavMeshAgent::onCreate() {
  system_ = &engine().system<NavigationSystem>();
}

void NavMeshAgent::onEnable() {
  if (system_) system_->addAgent(*this);
}

void NavMeshAgent::onDisable() {
  if (system_) system_->removeAgent(*this);
}

void NavMeshAgent::setDestination(Vec3 target) {
  requested_ = true;
  // A second call before the request is taken up simply replaces the first target.
  requestedTarget_ = target;
}

Vec3 NavMeshAgent::destination() const {
  if (requested_) return requestedTarget_;
  if (state_ != PathState::None) return target_;
  return transform().position();
}

void NavMeshAgent::resetPath() {
  requested_ = false;
  state_ = PathState::None;
  if (system_) system_->resetPath(*this);
}

bool NavMeshAgent::warp(Vec3 position) {
  if (!system_) return false;
  return system_->warp(*this, position);
}

float NavMeshAgent::remainingDistance() const {
  // Infinity keeps a test such as "distance below 1" from succeeding on a path not planned yet.
  if (requested_ || state_ == PathState::Pending) return std::numeric_limits<float>::infinity();
  if (state_ == PathState::None) return 0;
  return system_ ? system_->remainingDistance(*this) : 0;
}

bool NavMeshAgent::hasPath() const {
  return !requested_ && (state_ == PathState::Valid || state_ == PathState::Arrived);
}

bool NavMeshAgent::pathPending() const {
  return requested_ || state_ == PathState::Pending;
}

Vec3 NavMeshAgent::velocity() const {
  return system_ ? system_->velocity(*this) : Vec3{};
}

// The reflected properties take a setter, so writes to read-only ones end here: the value is
// dropped and a warning names the object.
void NavMeshAgent::refuse() const {
  Log::warning("NavMeshAgent on " + gameObject().path() +
               ": remainingDistance, hasPath, pathPending, isOnNavMesh and velocity are read-only");
}
void NavMeshAgent::refuseFloat(float) {
  refuse();
}
void NavMeshAgent::refuseBool(bool) {
  refuse();
}
void NavMeshAgent::refuseVec3(Vec3) {
  refuse();
}

}  // namespace tw
