#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/particles/ParticleWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

namespace {
constexpr int kMostParticles = 100000;
// A bounced particle starts this far off the surface, so that its next ray
// does not find the same surface at once.
constexpr float kBounceLift = 1e-3f;
}  // namespace

ParticleSystem::~ParticleSystem() {
  // world_ is already null if the emitter was disabled before, or if ParticleWorld went first, as
  // its destructor resets the pointer.
  if (world_) world_->remove(*this);
}

// Shrinking drops the particles past the new end. Each particle adds at most one hit a step, so
// room for n hits is enough for simulate() to push without growing the lists.
void ParticleSystem::reservePool() {
  size_t n = static_cast<size_t>(std::clamp(maxParticles, 0, kMostParticles));
  if (pool_.size() == n) return;
  pool_.resize(n);
  count_ = std::min(count_, static_cast<int>(n));
  hits_.reserve(n);
  hitObjects_.reserve(n);
}

void ParticleSystem::onCreate() {
  reservePool();
}

void ParticleSystem::onEnable() {
  engine().system<ParticleWorld>().add(*this);
  // awoken_ limits playOnAwake to the first enable. Disabling leaves playing_ and the particles as
  // they are, so an emitter enabled again carries on where it was.
  if (playOnAwake && !awoken_) play();
  awoken_ = true;
}

void ParticleSystem::onDisable() {
  if (world_) world_->remove(*this);
}

void ParticleSystem::play() {
  // Outside the steps, where a changed pool size may be taken up.
  reservePool();
  // Calling play() on an emitter that already plays does not restart its clock, but still reaches
  // its followers.
  if (!playing_) {
    playing_ = true;
    playTime_ = 0;
    emitCarry_ = 0;
  }
  forFollowers(transform(), [](ParticleSystem& f) { f.play(); });
}

void ParticleSystem::stop(bool clearParticles) {
  playing_ = false;
  if (clearParticles) clear();
  forFollowers(transform(), [clearParticles](ParticleSystem& f) { f.stop(clearParticles); });
}

// Objects without an emitter are looked through to their children. An emitter with followParent
// off ends the walk on its branch, so followers below it are not reached.
template <class F>
void ParticleSystem::forFollowers(const Transform& t, const F& f) {
  for (Transform* child : t.children()) {
    auto* ps = child->gameObject().getComponent<ParticleSystem>();
    // A follower passes it on to its own followers; another emitter does not.
    if (!ps)
      forFollowers(*child, f);
    else if (ps->followParent)
      f(*ps);
  }
}

void ParticleSystem::clear() {
  count_ = 0;
}

bool ParticleSystem::isEmitting() const {
  // The margin keeps rounding in the summed playTime_ from granting an extra step of emission.
  return playing_ && (looping || playTime_ < static_cast<double>(duration) - mathf::kClockEpsilon);
}

Vec3 ParticleSystem::worldPosition(const Particle& p) const {
  if (simulationSpace == ParticleSpace::World) return p.position;
  const Transform& t = transform();
  return t.position() + t.rotation() * p.position;
}

void ParticleSystem::spawnOne() {
  if (count_ >= static_cast<int>(pool_.size())) return;
  Particle& p = pool_[static_cast<size_t>(count_++)];
  // Uniform over the spherical cap of the cone, about +z.
  Random& rng = engine().random();
  // coneAngle is measured from the axis to the edge: 0 gives straight ahead, 90 a half sphere
  // (cosMax 0) and 180 the full sphere. Drawing the cosine evenly, not the angle, keeps directions
  // from crowding round the axis.
  float cosMax = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * mathf::kDeg2Rad);
  float cosT = 1 - rng.value() * (1 - cosMax);
  float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
  float phi = rng.value() * 2 * mathf::kPi;
  Vec3 dir{sinT * std::cos(phi), sinT * std::sin(phi), cosT};
  p.age = 0;
  // The floor keeps the division by lifetime in simulate() away from zero.
  p.lifetime = std::max(startLifetime, 1e-4f);
  p.size = startSize;
  p.color = startColor;
  if (simulationSpace == ParticleSpace::World) {
    const Transform& t = transform();
    p.position = t.position();
    p.velocity = t.rotation() * dir * startSpeed;
  } else {
    p.position = {};
    p.velocity = dir * startSpeed;
  }
}

void ParticleSystem::emit(int count) {
  reservePool();
  for (int i = 0; i < count; ++i) spawnOne();
}

void ParticleSystem::simulate(float dt) {
  hits_.clear();
  hitObjects_.clear();
  if (playing_) {
    if (isEmitting()) {
      // With a rate of 10 and dt 0.02 the carry grows by 0.2 a step, so every fifth step spawns
      // one particle. The small addition below counts 0.9999999 as 1, and the max() then stops the
      // carry from going negative.
      emitCarry_ += static_cast<double>(std::max(rateOverTime, 0.0f)) * dt;
      // Rates such as 10 a second add up to whole particles exactly.
      int n = static_cast<int>(emitCarry_ + 1e-6);
      emitCarry_ = std::max(0.0, emitCarry_ - n);
      for (int i = 0; i < n; ++i) spawnOne();
    }
    playTime_ += dt;
  }
  const bool local = simulationSpace == ParticleSpace::Local;
  const Transform& t = transform();
  const Vec3 origin = local ? t.position() : Vec3{};
  const Quat rot = local ? t.rotation() : Quat{};
  const Quat toLocal = rot.inverse();
  PhysicsWorld& physics = world_->physics();
  Vec3 gravity = physics.gravity() * gravityModifier;
  if (local) gravity = toLocal * gravity;
  const uint32_t mask = static_cast<uint32_t>(collidesWith);
  for (int i = 0; i < count_;) {
    Particle& p = pool_[static_cast<size_t>(i)];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last living particle fills the gap. The index stays put because that particle has not
      // had its step yet.
      p = pool_[static_cast<size_t>(--count_)];
      continue;
    }
    p.velocity += gravity * dt;
    Vec3 step = p.velocity * dt;
    bool dies = false;
    RaycastHit hit;
    if (collision) {
      Vec3 from = local ? origin + rot * p.position : p.position;
      Vec3 along = local ? rot * step : step;
      float len = along.length();
      if (len > 0 && physics.raycast(from, along, len, mask, hit)) {
        Vec3 worldVel = local ? rot * p.velocity : p.velocity;
        // Recorded before the bounce changes the velocity, so the event holds the incoming one, in
        // world space.
        hits_.push_back({hit.object, {hit.point, hit.normal, worldVel, hit.collider}});
        if (dieOnCollision) {
          dies = true;
        } else {
          // Mirrors the velocity about the surface: (3, -4, 0) on normal (0, 1, 0) becomes (3, 4,
          // 0), and a bounce of 0.5 then scales it to (1.5, 2, 0). What was left of the step's
          // path after the hit is not travelled.
          Vec3 v = worldVel - hit.normal * (2 * Vec3::dot(worldVel, hit.normal));
          v *= std::max(bounce, 0.0f);
          Vec3 at = hit.point + hit.normal * kBounceLift;
          p.velocity = local ? toLocal * v : v;
          p.position = local ? toLocal * (at - origin) : at;
        }
      } else {
        p.position += step;
      }
    } else {
      p.position += step;
    }
    if (dies) {
      p = pool_[static_cast<size_t>(--count_)];
      continue;
    }
    float life = p.age / p.lifetime;
    p.size = mathf::lerp(startSize, endSize, life);
    p.color = Color::lerp(startColor, endColor, life);
    ++i;
  }
  // A one-shot emitter counts as playing until its last particle has died, not just until emission
  // ends.
  if (playing_ && !looping && !isEmitting() && count_ == 0) playing_ = false;
  if (!sendCollisionMessages) return;
  for (const Hit& h : hits_) {
    bool seen = false;
    for (const HitObject& o : hitObjects_) {
      if (o.raw == h.object) {
        seen = true;
        break;
      }
    }
    if (!seen) hitObjects_.push_back({h.object, h.object});
  }
}

// Disabling the emitter in a callback clears hitObjects_ through ParticleWorld::remove(), which
// ends the outer loop. Components added by a callback are not called for the current object, since
// n is taken beforehand.
void ParticleSystem::report() {
  if (!sendCollisionMessages) return;
  GameObject& self = gameObject();
  // Index loop: a report may make the emitter's object gain components.
  for (size_t i = 0; i < hitObjects_.size(); ++i) {
    GameObject* other = hitObjects_[i].ref.get();
    if (!other || other->destroyMarked() || self.destroyMarked()) continue;
    const auto& comps = self.components();
    const size_t n = comps.size();
    for (size_t k = 0; k < n && k < comps.size(); ++k) {
      Component* c = comps[k].get();
      if (c->type() && (c->type()->hooks & kHookParticle)) c->onParticleHit(*other);
    }
  }
}

// Works with sendCollisionMessages off too, since simulate() records hits either way.
int ParticleSystem::getCollisionEvents(GameObject& other,
                                       std::vector<ParticleCollisionEvent>& out) const {
  out.clear();
  for (const Hit& h : hits_)
    if (h.object == &other) out.push_back(h.event);
  return static_cast<int>(out.size());
}

}  // namespace tw
