#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/physics/PhysicsImpl.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::bt;
using phys::quat;
using phys::vec;

namespace {

// Null stands for a body that isn't in the world, and callers test for it before touching Bullet.
BodySlot* slotOf(PhysicsWorld* world, int slot) {
  if (!world || slot < 0) return nullptr;
  return &world->impl()->bodies[static_cast<size_t>(slot)];
}

uint64_t& bodiesMade() {
  // A static inside a function is initialised on first use, so the count is ready even for a body
  // constructed during static initialisation.
  static uint64_t n = 0;
  return n;
}

}  // namespace

Rigidbody::Rigidbody() {
  ++bodiesMade();
}

uint64_t Rigidbody::madeCount() {
  return bodiesMade();
}

Rigidbody::~Rigidbody() {
  if (world_ && slot_ >= 0) world_->removeBody(*this);
}

void Rigidbody::onEnable() {
  engine().system<PhysicsWorld>().addBody(*this);
}

void Rigidbody::onDisable() {
  if (world_) world_->removeBody(*this);
}

void Rigidbody::setMass(float m) {
  // The floor keeps the mass above zero, which Bullet reads as a static body and which impulses
  // would divide by.
  mass_ = std::max(m, 1e-7f);
  if (world_ && slot_ >= 0) world_->impl()->markBodyDirty(slot_);
}

void Rigidbody::setDrag(float d) {
  drag_ = std::max(d, 0.0f);
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) world_->impl()->applyMotionSettings(*b);
}

void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = std::max(d, 0.0f);
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) world_->impl()->applyMotionSettings(*b);
}

void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) {
    world_->impl()->applyMotionSettings(*b);
    // A sleeping body would not notice the new setting until something else woke it.
    if (!b->kinematic) b->body->activate(true);
  }
}

void Rigidbody::setIsKinematic(bool on) {
  if (isKinematic_ == on) return;
  isKinematic_ = on;
  BodySlot* b = slotOf(world_, slot_);
  if (!b) return;
  // A body let go starts at rest, like one that was never moved by the step.
  if (!on && b->body) {
    b->body->setLinearVelocity(btVector3(0, 0, 0));
    b->body->setAngularVelocity(btVector3(0, 0, 0));
  }
  velocity_ = angularVelocity_ = Vec3{};
  // A move requested before the switch must not be carried out after it.
  hasMoveTarget_ = hasMoveRotation_ = false;
  world_->impl()->markBodyDirty(slot_);
}

void Rigidbody::setConstraints(int bits) {
  constraints_ = bits & kFreezeAll;
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) world_->impl()->applyMotionSettings(*b);
}

void Rigidbody::setFreezeRotation(bool on) {
  // Only the rotation bits change, so frozen position axes stay frozen.
  setConstraints(on ? (constraints_ | kFreezeRotation) : (constraints_ & ~kFreezeRotation));
}

// Pushes gathered since the last step don't show here until the next step applies them.
Vec3 Rigidbody::velocity() const {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) return vec(b->body->getLinearVelocity());
  return velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
  velocity_ = v;
  BodySlot* b = slotOf(world_, slot_);
  if (!b || !b->body || b->kinematic) return;
  b->body->setLinearVelocity(bt(v));
  b->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body) return vec(b->body->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  angularVelocity_ = w;
  BodySlot* b = slotOf(world_, slot_);
  if (!b || !b->body || b->kinematic) return;
  b->body->setAngularVelocity(bt(w));
  b->body->activate(true);
}

Vec3 Rigidbody::pointVelocity(Vec3 p) const {
  // A spin of (0, 0, 2) at an offset of (1, 0, 0) from the centre of mass adds (0, 2, 0).
  return velocity() + Vec3::cross(angularVelocity(), p - worldCenterOfMass());
}

// Bullet's transform sits at the centre of mass and along the principal axes, so principalInv is
// needed to get the object's own pose.
Vec3 Rigidbody::position() const {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body)
    return vec((b->body->getWorldTransform() * b->principalInv).getOrigin());
  return transform().position();
}

Quat Rigidbody::rotation() const {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body)
    return quat((b->body->getWorldTransform() * b->principalInv).getRotation());
  return transform().rotation();
}

Vec3 Rigidbody::worldCenterOfMass() const {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body)
    return vec(b->body->getCenterOfMassPosition());
  return transform().position();
}

Vec3 Rigidbody::interpolatedPosition() const {
  BodySlot* b = slotOf(world_, slot_);
  if (!b || interpolation_ != RigidbodyInterpolation::Interpolate) return position();
  // Blends the last two step poses, so the result trails the simulation by up to one step. From 2
  // to 4 at a factor of 0.25 it gives 2.5.
  return Vec3::lerp(b->prevPos, b->currPos, world_->interpolationFactor());
}

Quat Rigidbody::interpolatedRotation() const {
  BodySlot* b = slotOf(world_, slot_);
  if (!b || interpolation_ != RigidbodyInterpolation::Interpolate) return rotation();
  return Quat::slerp(b->prevRot, b->currRot, world_->interpolationFactor());
}

// Each mode is reduced to a force or a velocity change and summed until prepareBodies uses it. For
// a mass of 2, an impulse of 6 adds a speed of 3; an acceleration of 10 adds 0.2 for the step.
void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      force_ += f;
      break;
    case ForceMode::Acceleration:
      deltaV_ += f * PhysicsWorld::kStep;
      break;
    case ForceMode::Impulse:
      deltaV_ += f / std::max(mass_, 1e-7f);
      break;
    case ForceMode::VelocityChange:
      deltaV_ += f;
      break;
  }
}

void Rigidbody::addRelativeForce(Vec3 f, ForceMode mode) {
  addForce(rotation() * f, mode);
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      torque_ += t;
      break;
    case ForceMode::Acceleration:
      deltaW_ += t * PhysicsWorld::kStep;
      break;
    case ForceMode::Impulse:
      // Kept apart from the velocity changes because its effect depends on the inertia, which
      // Bullet applies in the step.
      angularImpulse_ += t;
      break;
    case ForceMode::VelocityChange:
      deltaW_ += t;
      break;
  }
}

void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
  addForce(f, mode);
  // Only the offset from the centre of mass turns the body: a force of (0, 10, 0) at offset (1, 0,
  // 0) gives a torque of (0, 0, 10).
  addTorque(Vec3::cross(p - worldCenterOfMass(), f), mode);
}

void Rigidbody::addExplosionForce(float force, Vec3 centre, float radius, float up,
                                  ForceMode mode) {
  Vec3 com = worldCenterOfMass();
  Vec3 at = com;
  if (world_ && slot_ >= 0) {
    auto& impl = *world_->impl();
    // Pending rebuilds are finished before the record and its shapes are read, so the surface
    // search uses current geometry.
    impl.flush();
    const BodySlot& b = impl.bodies[static_cast<size_t>(slot_)];
    float best = -1;
    btVector3 c = bt(centre);
    static const std::vector<int> kNone;
    // Trigger shapes are no surface to push on.
    for (int s : b.triggerBody ? kNone : b.parts) {
      const ColliderSlot& cs = impl.colliders[static_cast<size_t>(s)];
      bool inside = false;
      btVector3 q = phys::closestPoint(cs.geom, impl.shapeWorldPose(cs), c, inside);
      // A centre inside any of the shapes has no nearest surface point to push on. Resetting best
      // makes the push act at the centre of mass instead.
      if (inside) {
        best = -1;
        break;
      }
      float d = (q - c).length2();
      if (best < 0 || d < best) {
        best = d;
        at = vec(q);
      }
    }
    if (best < 0) at = com;
  }
  float distance = (at - centre).length();
  if (radius > 0 && distance > radius) return;
  // The push fades linearly to zero at the radius: a force of 100 with radius 4 at distance 1
  // gives 75. A radius of zero or less means full force at any distance.
  float size = radius > 0 ? force * std::max(0.0f, 1.0f - distance / radius) : force;
  // Lowering the centre by up tilts the push upward without changing the distance used above. With
  // the centre at the origin, up at 1 and the point at (1, 0, 0), the direction is about (0.71,
  // 0.71, 0).
  Vec3 dir = (at - (centre - Vec3{0, up, 0})).normalized();
  if (dir == Vec3{} || size == 0) return;
  addForceAtPosition(dir * size, at, mode);
}

void Rigidbody::movePosition(Vec3 p) {
  if (!isKinematic_) {
    teleport(p);
    return;
  }
  // Only remembered until the step, where a later call before then replaces the target. Sweeping
  // there gives the body a velocity to push others with.
  hasMoveTarget_ = true;
  movePosition_ = p;
}

void Rigidbody::moveRotation(Quat q) {
  if (!isKinematic_) {
    teleport(position(), q);
    return;
  }
  hasMoveRotation_ = true;
  moveRotation_ = q;
}

void Rigidbody::teleport(Vec3 p) {
  teleport(p, rotation());
}

void Rigidbody::teleport(Vec3 p, Quat q) {
  Transform& t = transform();
  t.setPositionAndRotation(p, q);
  BodySlot* b = slotOf(world_, slot_);
  // Returning here leaves the transform's changed flag set, so the next sync still sees the move.
  if (!b || !b->body || b->dirty) return;
  world_->impl()->teleportBody(*b, phys::pose(t.position(), t.rotation()), true);
  t.clearChanged();
  // An older move target would otherwise pull the body away from its new place at the next step.
  if (b->kinematic) hasMoveTarget_ = hasMoveRotation_ = false;
}

bool Rigidbody::isSleeping() const {
  BodySlot* b = slotOf(world_, slot_);
  return b && b->body && !b->kinematic && b->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wakeUp() {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body && !b->kinematic) b->body->activate(true);
}

void Rigidbody::sleep() {
  if (BodySlot* b = slotOf(world_, slot_); b && b->body && !b->kinematic) {
    // Velocities are cleared first, so the body doesn't resume its old motion when woken.
    b->body->setLinearVelocity(btVector3(0, 0, 0));
    b->body->setAngularVelocity(btVector3(0, 0, 0));
    b->body->setActivationState(ISLAND_SLEEPING);
  }
}

}  // namespace tw
