#include "engine/standard/TrafficSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/audio/AudioSystem.h"
#include "engine/standard/TrafficCar.h"

namespace tw {

namespace {
// A car this far to the side of the driving line is in another lane.
constexpr float kLaneHalfWidth = 1.6f;
// A road point counts as reached this near.
constexpr float kReach = 1.0f;

float searchRadius(const TrafficCar& car) {
  return (car.brakeDistance + kLaneHalfWidth) * 1.01f + 0.01f;
}
}  // namespace

TrafficSystem::TrafficSystem(Engine& engine) : engine_(engine) {
  cars_.reserve(64);
}

void TrafficSystem::add(TrafficCar& car) {
  if (std::find(cars_.begin(), cars_.end(), &car) == cars_.end()) cars_.push_back(&car);
}

void TrafficSystem::remove(TrafficCar& car) {
  cars_.erase(std::remove(cars_.begin(), cars_.end(), &car), cars_.end());
}

void TrafficSystem::onFixedStep() {
  const float dt = engine_.time().deltaTime();
  if (dt <= 0) return;
  // The search reach: no car ahead counts beyond the braking distance, nor
  // one more than a lane's half width to the side (with a margin for rounding).
  float reach = 0;
  for (TrafficCar* car : cars_)
    if (std::isfinite(car->brakeDistance)) reach = std::max(reach, searchRadius(*car));
  const int n = static_cast<int>(cars_.size());
  grid_.rebuild(n, reach,
                [this](int i) { return cars_[static_cast<size_t>(i)]->transform().position(); });
  for (int i = 0; i < n; ++i) {
    TrafficCar* car = cars_[static_cast<size_t>(i)];
    if (!car->crashed && car->isActiveAndEnabled() && !car->gameObject().destroyMarked())
      drive(i, dt);
  }
  updateEngineSounds();
}

void TrafficSystem::updateEngineSounds() {
  auto* audio = engine_.findSystem<AudioSystem>();
  if (!audio) return;
  const Vec3 ear = audio->listenerPosition();
  // The nearest cars in range, nearest first.
  std::array<std::pair<float, TrafficCar*>, kHeardCars> heard{};
  int n = 0;
  for (TrafficCar* car : cars_) {
    car->heard_ = false;
    AudioSource* s = car->engineSound_.get();
    if (!s || !car->isActiveAndEnabled() || car->gameObject().destroyMarked()) continue;
    float d2 = (car->transform().position() - ear).sqrLength();
    if (d2 > s->maxDistance * s->maxDistance) continue;
    // When the list is full, a car no nearer than the last entry is skipped; a nearer one takes
    // that last place and is shifted forward past farther ones.
    if (n == kHeardCars && d2 >= heard[kHeardCars - 1].first) continue;
    int i = n < kHeardCars ? n++ : kHeardCars - 1;
    while (i > 0 && heard[static_cast<size_t>(i - 1)].first > d2) {
      heard[static_cast<size_t>(i)] = heard[static_cast<size_t>(i - 1)];
      --i;
    }
    heard[static_cast<size_t>(i)] = {d2, car};
  }
  for (int i = 0; i < n; ++i) heard[static_cast<size_t>(i)].second->heard_ = true;
  for (TrafficCar* car : cars_) {
    AudioSource* s = car->engineSound_.get();
    if (!s || !s->isActiveAndEnabled()) continue;
    // Acts only on a change, so a loop already playing is not started again each step.
    if (car->heard_ && !s->isPlaying()) {
      s->play();
    } else if (!car->heard_ && s->isPlaying()) {
      s->stop();
    }
  }
}

float TrafficSystem::clearance(const TrafficCar& car, Vec3 at, Vec3 forward) const {
  float nearest = car.brakeDistance;
  auto consider = [&](Vec3 p) {
    Vec3 d = p - at;
    d.y = 0;
    float ahead = Vec3::dot(d, forward);
    if (ahead <= 0 || ahead >= nearest) return;
    Vec3 side = d - forward * ahead;
    if (side.length() < kLaneHalfWidth) nearest = ahead;
  };
  grid_.forNear(at, searchRadius(car), [&](int i) {
    const TrafficCar* other = cars_[static_cast<size_t>(i)];
    if (other != &car && !other->gameObject().destroyMarked())
      consider(other->transform().position());
  });
  if (const Transform* y = car.yieldTo.get()) consider(y->position());
  return nearest;
}

void TrafficSystem::drive(int index, float dt) {
  TrafficCar& car = *cars_[static_cast<size_t>(index)];
  const Transform* route = car.route.get();
  const int count = route ? route->childCount() : 0;
  if (count == 0) {
    if (!car.warned_) {
      car.warned_ = true;
      Log::error(car.gameObject().path() + ": traffic car has no road points to drive; it stands");
    }
    return;
  }
  if (car.next_ < 0 || car.next_ >= count) car.next_ = std::clamp(car.startPoint, 0, count - 1);
  Transform& self = car.transform();
  Vec3 at = self.position();
  Vec3 goal = route->child(car.next_)->position();
  Vec3 to = goal - at;
  to.y = 0;
  if (to.length() < kReach) {
    car.next_ = car.next_ + 1 >= count ? 0 : car.next_ + 1;
    goal = route->child(car.next_)->position();
    to = goal - at;
    to.y = 0;
  }
  float len = to.length();
  if (len < 1e-4f) return;
  Vec3 forward = to / len;

  // Slow down over the braking distance, to a stand at the gap.
  float free = clearance(car, at, forward);
  float want = car.speed;
  if (free < car.brakeDistance) {
    float room = (free - car.stopGap) / std::max(car.brakeDistance - car.stopGap, 1e-3f);
    want = car.speed * std::clamp(room, 0.0f, 1.0f);
    if (want < 0.25f) want = 0;  // no creeping up to the gap
  }
  float v = car.currentSpeed_;
  v = want > v ? std::min(want, v + car.acceleration * dt)
               : std::max(want, v - 2 * car.acceleration * dt);
  car.currentSpeed_ = v;

  Vec3 step = forward * std::min(v * dt, len);
  Vec3 p = at + step;
  // A kinematic body follows its transform.
  self.setPositionAndRotation(p, Quat::lookRotation(forward));
  grid_.move(index, self.position());
}

}  // namespace tw
