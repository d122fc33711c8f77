#pragma once
// The physics world on Bullet: one per engine (`engine.system<PhysicsWorld>()`),
// stepped at the fixed 0.02 s inside each physics step. Before a step it
// takes up shapes and bodies that changed and transforms that game code
// moved; after it, it writes body poses back and calls the trigger, then the
// contact callbacks of that step on the main thread.
//
// Queries see the world as of the last step, plus shapes added or moved
// through the physics API since; syncTransforms() also takes up transforms
// moved by game code.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/runtime/Engine.h"

namespace tw {

class Collider;
class Rigidbody;

inline constexpr uint32_t kAllLayers = 0xffffffffu;

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  GameObject* object = nullptr;  // the object that carries the shape
  Rigidbody* rigidbody = nullptr;
};

class PhysicsWorld : public EngineSystem {
 public:
  static constexpr float kStep = 0.02f;

  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  // Time spent inside Bullet's own step so far (our syncing before and
  // after it left out): what the library costs, for benchmarks to weigh the
  // whole frame against.
  std::chrono::nanoseconds libraryTime() const { return libraryTime_; }

  Vec3 gravity() const { return gravity_; }
  void setGravity(Vec3 g);

  // Layers 0..31; every pair collides until told otherwise. Queries are not
  // affected (they take their own mask).
  void setLayerCollision(int a, int b, bool collide);
  bool layersCollide(int a, int b) const;

  // Nearest hit along the ray, triggers included; a shape that contains the
  // origin is not hit. The direction need not be unit length.
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit);
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit) {
    return raycast(origin, direction, maxDistance, kAllLayers, hit);
  }
  // A ray cast from `from` toward `to`, of length |to − from|.
  bool linecast(Vec3 from, Vec3 to, uint32_t layerMask, RaycastHit& hit);
  bool linecast(Vec3 from, Vec3 to, RaycastHit& hit) { return linecast(from, to, kAllLayers, hit); }
  // Every shape that reaches into the sphere (or encloses it), triggers
  // included, each once, in the order the shapes entered the world. Refills
  // `out` and returns its size.
  int overlapSphere(Vec3 centre, float radius, uint32_t layerMask, std::vector<Collider*>& out);
  int overlapSphere(Vec3 centre, float radius, std::vector<Collider*>& out) {
    return overlapSphere(centre, radius, kAllLayers, out);
  }

  // Takes up transforms moved by game code now instead of at the next step.
  void syncTransforms();
  // Physics steps run so far.
  uint64_t stepCount() const { return steps_; }
  // Where the frame clock stands between the last step and the next, 0..1.
  float interpolationFactor() const;

  void onFixedStep() override;
  void onDestroying(std::span<GameObject* const> objects) override;

  // The Bullet side, for the physics sources only.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  friend class Collider;
  friend class Rigidbody;

  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  // Exits waiting for the next step that involve `c` go out now.
  void colliderDying(Collider& c);
  void colliderChanged(Collider& c);
  void addBody(Rigidbody& b);
  void removeBody(Rigidbody& b);

  Engine& engine_;
  Vec3 gravity_{0, -9.81f, 0};
  uint64_t steps_ = 0;
  std::chrono::nanoseconds libraryTime_{};
  std::unique_ptr<Impl> impl_;
};

// The current engine's physics world.
inline PhysicsWorld& physicsWorld() {
  return Engine::current().system<PhysicsWorld>();
}

}  // namespace tw
