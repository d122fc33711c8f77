// One physics step's work around Bullet's: taking up what game code moved,
// gathered forces and kinematic moves, and writing poses back.
#include "engine/physics/PhysicsImpl.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::bt;
using phys::quat;
using phys::vec;

// Two passes take up what changed since the last sync: colliders first, then bodies. Shape changes
// are mostly just marked dirty here and rebuilt together by the flush at the end, so one collider
// with several changes is rebuilt once.
void PhysicsWorld::Impl::syncIn() {
  for (size_t i = 0; i < colliders.size(); ++i) {
    ColliderSlot& s = colliders[i];
    if (!s.collider) continue;
    int slot = static_cast<int>(i);
    if (s.object->destroyMarked()) {
      removeCollider(slot);
      continue;
    }
    if (s.dirty) continue;
    if (s.collider->isTrigger != s.trigger || !s.collider->shapeDesc().sameAs(s.desc)) {
      markColliderDirty(slot);
      continue;
    }
    if (int layer = s.object->layer(); layer != s.layer) {
      s.layer = layer;
      if (s.own) refreshPairs(*s.own);
    }
    if (!s.transform->hasChanged()) continue;
    // A new scale or a different owning body can't be patched in place, so the shape is marked for
    // rebuilding. Mesh shapes skip the search for a body.
    if (!(s.transform->lossyScale() == s.scale) ||
        (s.desc.kind != ShapeKind::Mesh && findBodyFor(s) != s.body)) {
      markColliderDirty(slot);
      continue;
    }
    if (s.body >= 0) {
      BodySlot& b = bodies[static_cast<size_t>(s.body)];
      // A collider on the body's own transform moves with it, so their relative pose can't have
      // changed. A dirty body is left to the flush.
      if (b.transform == s.transform || b.dirty) continue;
      // Moved against its body: the body's shape changes.
      btTransform local = objectPose(*b.transform).inverse() * shapeWorldFromTransform(s);
      btVector3 dp = local.getOrigin() - s.local.getOrigin();
      // A quaternion and its negative are the same rotation, hence the absolute value.
      float same = std::fabs(local.getRotation().dot(s.local.getRotation()));
      // The tolerances keep rounding in the recomputed pose from causing rebuilds. A shift of
      // 0.001 gives a squared length of 1e-6 and counts; one of 0.000005 gives 2.5e-11 and
      // doesn't.
      if (dp.length2() > 1e-10f || same < 1 - 1e-6f) markColliderDirty(slot);
    } else if (s.own) {
      // Neighbours are woken both before and after the move: those resting on the old place lose
      // their support, and those at the new place may now be touched. Triggers support nothing and
      // skip this.
      if (!s.trigger) wakeAround(*s.own);
      s.own->setWorldTransform(shapeWorldFromTransform(s));
      world.updateSingleAabb(s.own.get());
      if (!s.trigger) wakeAround(*s.own);
    }
  }
  for (size_t i = 0; i < bodies.size(); ++i) {
    BodySlot& b = bodies[i];
    if (!b.rb) continue;
    if (b.object->destroyMarked()) {
      removeBody(static_cast<int>(i));
      continue;
    }
    if (int layer = b.object->layer(); layer != b.layer) {
      b.layer = layer;
      if (b.body) refreshPairs(*b.body);
    }
    if (b.dirty || !b.body || !b.transform->hasChanged()) continue;
    btTransform pose = objectPose(*b.transform);
    if (b.kinematic) {
      // Moved by game code: a target the step sweeps toward, so that it pushes.
      b.body->setWorldTransform(pose * b.principal);
      placeAttachedTriggers(b);
    } else {
      teleportBody(b, pose, true);
    }
  }
  flush();
  // Flags are cleared only after both passes. A collider and a body can share a transform, and
  // clearing it in the first pass would hide the move from the second.
  for (auto& s : colliders)
    if (s.collider) s.transform->clearChanged();
  for (auto& b : bodies)
    if (b.rb) b.transform->clearChanged();
}

void PhysicsWorld::Impl::prepareBodies() {
  for (auto& b : bodies) {
    if (!b.rb || !b.body) continue;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    b.prevPos = b.currPos;
    b.prevRot = b.currRot;
    if (b.kinematic) {
      if (rb.hasMoveTarget_ || rb.hasMoveRotation_) {
        // Bullet's body frame is the object's pose times principal, so principalInv leads back to
        // the object's pose. Whichever half of the move was not requested keeps its current value.
        btTransform cur = body.getWorldTransform() * b.principalInv;
        btVector3 p = rb.hasMoveTarget_ ? bt(rb.movePosition_) : cur.getOrigin();
        btQuaternion q =
            rb.hasMoveRotation_ ? bt(rb.moveRotation_.normalized()) : cur.getRotation();
        body.setWorldTransform(btTransform(q, p) * b.principal);
        placeAttachedTriggers(b);
      }
      // Pushes on a kinematic body are dropped, so they can't build up and fire once it becomes
      // dynamic.
      rb.force_ = rb.torque_ = rb.deltaV_ = rb.deltaW_ = rb.angularImpulse_ = Vec3{};
    } else {
      bool pushed = !(rb.force_ == Vec3{}) || !(rb.torque_ == Vec3{}) || !(rb.deltaV_ == Vec3{}) ||
                    !(rb.deltaW_ == Vec3{}) || !(rb.angularImpulse_ == Vec3{});
      if (pushed) {
        body.activate(true);
        // The factor masks the added velocity by axis: with a factor of (1, 0, 1), a change of (2,
        // 3, 0) adds only (2, 0, 0).
        body.setLinearVelocity(body.getLinearVelocity() + bt(rb.deltaV_) * body.getLinearFactor());
        body.setAngularVelocity(body.getAngularVelocity() +
                                bt(rb.deltaW_) * body.getAngularFactor());
        if (!(rb.angularImpulse_ == Vec3{})) body.applyTorqueImpulse(bt(rb.angularImpulse_));
        body.applyCentralForce(bt(rb.force_));
        body.applyTorque(bt(rb.torque_));
        rb.force_ = rb.torque_ = rb.deltaV_ = rb.deltaW_ = rb.angularImpulse_ = Vec3{};
      }
    }
    // Taken after the pushes, so these are the velocities the step starts from.
    b.prevLinear = body.getLinearVelocity();
    b.prevAngular = body.getAngularVelocity();
  }
}

void PhysicsWorld::Impl::writeBack() {
  for (auto& b : bodies) {
    if (!b.rb || !b.body) continue;
    Rigidbody& rb = *b.rb;
    if (b.kinematic) {
      if (rb.hasMoveTarget_ || rb.hasMoveRotation_) {
        btTransform t = b.body->getWorldTransform() * b.principalInv;
        b.transform->setPositionAndRotation(vec(t.getOrigin()), quat(t.getRotation()));
        // The write above is the step's own. Left set, the flags would make the next syncIn treat
        // it as a move by game code; the same holds for the body's colliders.
        b.transform->clearChanged();
        for (int s : b.solids) colliders[static_cast<size_t>(s)].transform->clearChanged();
        for (int s : b.triggers) colliders[static_cast<size_t>(s)].transform->clearChanged();
        rb.hasMoveTarget_ = rb.hasMoveRotation_ = false;
      }
      b.currPos = b.transform->position();
      b.currRot = b.transform->rotation();
      continue;
    }
    // A sleeping body keeps its transform untouched, and equal previous and current poses make
    // interpolation hold still.
    if (!b.body->isActive()) {
      b.prevPos = b.currPos;
      b.prevRot = b.currRot;
      continue;
    }
    btTransform t = b.body->getWorldTransform() * b.principalInv;
    b.currPos = vec(t.getOrigin());
    b.currRot = phys::unitQuat(t.getRotation());
    b.transform->setPositionAndRotation(b.currPos, b.currRot);
    b.transform->clearChanged();
    for (int s : b.solids) colliders[static_cast<size_t>(s)].transform->clearChanged();
    for (int s : b.triggers) colliders[static_cast<size_t>(s)].transform->clearChanged();
    if (!b.triggers.empty() && !b.triggerBody) placeAttachedTriggers(b);
  }
}

}  // namespace tw
