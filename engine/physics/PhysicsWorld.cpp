#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::bt;
using phys::quat;
using phys::vec;

// ---- records ------------------------------------------------------------------

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
  filter.impl = this;
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(bt(owner.gravity_));
  // All bits set: each layer starts out colliding with all 32.
  std::fill(std::begin(layerRows), std::end(layerRows), 0xffffffffu);
  events.reserve(256);
  pendingExits.reserve(64);
  exitsNow.reserve(64);
  candidates.reserve(64);
  found.reserve(64);
}

PhysicsWorld::Impl::~Impl() {
  // Bullet objects leave the world before their records free them.
  for (auto& s : colliders) {
    if (s.own && s.own->getBroadphaseHandle()) world.removeCollisionObject(s.own.get());
    if (s.collider) {
      s.collider->slot_ = -1;
      s.collider->world_ = nullptr;
    }
  }
  for (auto& b : bodies) {
    if (b.body && b.body->isInWorld()) world.removeRigidBody(b.body.get());
    if (b.rb) {
      // Components can outlive the world. Rigidbody's destructor tests these two fields before it
      // calls back into it.
      b.rb->slot_ = -1;
      b.rb->world_ = nullptr;
    }
  }
}

// ---- PhysicsWorld -------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>(*this)) {}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(Vec3 g) {
  gravity_ = g;
  impl_->world.setGravity(bt(g));
  for (auto& b : impl_->bodies)
    if (b.rb && b.body) {
      // Bullet's setGravity passes over sleeping bodies, so each record is visited here, and
      // dynamic ones are woken to feel the change.
      impl_->applyMotionSettings(b);
      if (!b.kinematic) b.body->activate(true);
    }
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::error("layer collision " + std::to_string(a) + "/" + std::to_string(b) +
               ": layers run from 0 to 31");
    return;
  }
  // Both rows are always written together, which keeps the matrix symmetric, so comparing one row
  // is enough to detect a change. Layers 3 and 5 use bit 5 of row 3 and bit 3 of row 5.
  uint32_t before = impl_->layerRows[a];
  if (collide) {
    impl_->layerRows[a] |= 1u << b;
    impl_->layerRows[b] |= 1u << a;
  } else {
    impl_->layerRows[a] &= ~(1u << b);
    impl_->layerRows[b] &= ~(1u << a);
  }
  if (before == impl_->layerRows[a]) return;
  // Pairs found under the old matrix are found again under the new one.
  auto& objects = impl_->world.getCollisionObjectArray();
  // The walk uses a copy, so it doesn't depend on Bullet's array staying in order while pairs are
  // refreshed.
  std::vector<btCollisionObject*> all(static_cast<size_t>(objects.size()));
  for (int i = 0; i < objects.size(); ++i) all[static_cast<size_t>(i)] = objects[i];
  for (btCollisionObject* o : all) impl_->refreshPairs(*o);
}

bool PhysicsWorld::layersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return impl_->layersCollide(a, b);
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                           RaycastHit& hit) {
  return impl_->raycast(origin, direction, maxDistance, layerMask, hit);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, uint32_t layerMask, RaycastHit& hit) {
  Vec3 d = to - from;
  return impl_->raycast(from, d, d.length(), layerMask, hit);
}

int PhysicsWorld::overlapSphere(Vec3 centre, float radius, uint32_t layerMask,
                                std::vector<Collider*>& out) {
  return impl_->overlapSphere(centre, radius, layerMask, out);
}

void PhysicsWorld::syncTransforms() {
  impl_->syncIn();
}

float PhysicsWorld::interpolationFactor() const {
  const Time& t = engine_.time();
  // With a step of 0.02 s, a frame clock 0.005 s past the last step gives 0.25. The clamp covers a
  // clock outside the interval.
  double f = (t.frameClock() - t.fixedTime()) / Time::kFixedStep;
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

void PhysicsWorld::onFixedStep() {
  impl_->syncIn();
  impl_->prepareBodies();
  const auto bulletStart = std::chrono::steady_clock::now();
  impl_->world.stepSimulation(kStep, 0);
  libraryTime_ += std::chrono::steady_clock::now() - bulletStart;
  ++steps_;
  impl_->writeBack();
  impl_->scan();
  impl_->dispatch();
}

void PhysicsWorld::onDestroying(std::span<GameObject* const>) {
  impl_->flushExits(nullptr);
}

void PhysicsWorld::addCollider(Collider& c) {
  if (c.slot_ >= 0) return;
  c.world_ = this;
  c.slot_ = impl_->addCollider(c);
}

void PhysicsWorld::removeCollider(Collider& c) {
  if (c.slot_ >= 0) impl_->removeCollider(c.slot_);
}

void PhysicsWorld::colliderDying(Collider& c) {
  // Removal comes first, so that exits it leaves waiting go out in the flush below while the
  // collider still exists.
  removeCollider(c);
  impl_->flushExits(&c);
}

void PhysicsWorld::colliderChanged(Collider& c) {
  if (c.slot_ < 0) return;
  impl_->markColliderDirty(c.slot_);
  // Flushed at once, so a query made before the next step already sees the new shape.
  impl_->flush();
}

void PhysicsWorld::addBody(Rigidbody& b) {
  if (b.slot_ >= 0) return;
  b.world_ = this;
  b.slot_ = impl_->addBody(b);
}

void PhysicsWorld::removeBody(Rigidbody& b) {
  if (b.slot_ >= 0) impl_->removeBody(b.slot_);
}

}  // namespace tw
