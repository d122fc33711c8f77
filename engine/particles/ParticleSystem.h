#pragma once
// A particle emitter. Particles are born at the emitter, `rateOverTime` a
// second while it plays, and fly off at `startSpeed` within a cone of
// `coneAngle` degrees about its forward; each lives `startLifetime` seconds
// and goes from its start size and colour to its end ones over that life.
// Particles move in the physics steps.
//
// With `collision` on, each particle casts a ray along its step against the
// physics world (layers in `collidesWith`). For every object its particles
// hit in a step, the components on the emitter's object get one
// onParticleHit(object) call after the step, and getCollisionEvents lists
// that step's hits on the object. A particle that hits dies, or bounces off
// with `bounce` of its speed when `dieOnCollision` is off.
//
// The pool is sized at start (maxParticles): emitting, moving and reporting
// allocate nothing. Emitters below it marked `followParent` play and stop
// with it.
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

class Collider;
class ParticleWorld;

enum class ParticleSpace { Local, World };

struct Particle {
  Vec3 position;  // in the emitter's space (position and rotation) when simulating locally
  Vec3 velocity;  // likewise
  float age = 0;
  float lifetime = 1;
  float size = 1;
  Color color;
};

struct ParticleCollisionEvent {
  Vec3 intersection;
  Vec3 normal;
  Vec3 velocity;  // the particle's, as it hit
  Collider* collider = nullptr;
};

class ParticleSystem : public Component {
 public:
  // Emission.
  bool playOnAwake = true;
  bool looping = true;
  float duration = 5;  // seconds of emission when not looping
  float rateOverTime = 10;
  int maxParticles = 1000;
  // Each particle.
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  float endSize = 1;
  Color startColor = Color::white();
  Color endColor = Color::white();
  float coneAngle = 25;
  float gravityModifier = 0;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  // Collision.
  bool collision = false;
  int collidesWith = -1;  // a layer mask; every layer
  bool sendCollisionMessages = true;
  bool dieOnCollision = true;
  float bounce = 0.5f;
  // Plays and stops with the nearest emitter above it (a gun's flash beside
  // its stream of bullets).
  bool followParent = false;

  ~ParticleSystem() override;

  void play();
  // Stops emitting; particles in flight live on unless `clearParticles`.
  void stop(bool clearParticles = false);
  void clear();
  // Emits `count` particles at once (as many as the pool has room for).
  void emit(int count);
  bool isPlaying() const { return playing_; }
  void setPlaying(bool on) { on ? play() : stop(); }
  bool isEmitting() const;
  int particleCount() const { return count_; }
  std::span<const Particle> particles() const {
    return {pool_.data(), static_cast<size_t>(count_)};
  }
  Vec3 worldPosition(const Particle& p) const;

  // This step's collision events against `other`, refilled into `out`;
  // returns how many.
  int getCollisionEvents(GameObject& other, std::vector<ParticleCollisionEvent>& out) const;

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(ParticleSystem, Component) {
    TW_FIELD(playOnAwake);
    TW_FIELD(looping);
    TW_FIELD(duration);
    TW_FIELD(rateOverTime);
    TW_FIELD(maxParticles);
    TW_FIELD(startLifetime);
    TW_FIELD(startSpeed);
    TW_FIELD(startSize);
    TW_FIELD(endSize);
    TW_FIELD(startColor);
    TW_FIELD(endColor);
    TW_FIELD(coneAngle);
    TW_FIELD(gravityModifier);
    TW_FIELD(simulationSpace);
    TW_FIELD(collision);
    TW_FIELD(collidesWith);
    TW_FIELD(sendCollisionMessages);
    TW_FIELD(dieOnCollision);
    TW_FIELD(bounce);
    TW_FIELD(followParent);
    r.property("isPlaying", &ParticleSystem::isPlaying, &ParticleSystem::setPlaying);
    TW_OP(play);
    TW_OP(clear);
  }

 private:
  friend class ParticleWorld;

  struct Hit {
    GameObject* object;
    ParticleCollisionEvent event;
  };

  void reservePool();
  template <class F>
  static void forFollowers(const Transform& t, const F& f);
  void spawnOne();
  // One physics step: emission, motion, collision. Hits wait for report().
  void simulate(float dt);
  void report();

  std::vector<Particle> pool_;  // the first count_ are alive
  int count_ = 0;
  bool playing_ = false;
  bool awoken_ = false;
  double playTime_ = 0;
  double emitCarry_ = 0;
  struct HitObject {
    GameObject* raw;
    Ref<GameObject> ref;
  };
  std::vector<Hit> hits_;              // this step's, at most one per particle
  std::vector<HitObject> hitObjects_;  // each object once, in order of first hit
  ParticleWorld* world_ = nullptr;
};

}  // namespace tw
