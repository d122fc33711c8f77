// Ray casts, line casts and sphere overlaps.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "engine/physics/PhysicsImpl.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::bt;
using phys::vec;

namespace {

// Rays are cut to this length, so an infinite maxDistance still gives Bullet a finite end point.
constexpr float kLongestRay = 1e5f;

// Bit n of the mask stands for layer n: a mask of 5 lets layers 0 and 2 through. The layer must
// lie in 0 to 31 for the shift to be defined.
bool inMask(uint32_t mask, const GameObject& o) {
  return (mask >> o.layer()) & 1u;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
  RayCallback(PhysicsWorld::Impl& i, uint32_t m, const btVector3& f) : impl(i), mask(m), from(f) {}
  PhysicsWorld::Impl& impl;
  uint32_t mask;
  btVector3 from;
  int slot = -1;
  btVector3 normal{0, 0, 0};

  // Decides per Bullet object, before its shape is tested. A body passes as soon as one of its
  // parts is in the mask, so addSingleResult has to check again the part that was really hit. A
  // body without parts is skipped.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    size_t i = static_cast<size_t>(o->getUserIndex());
    if (o->getUserIndex2() == kTagCollider) {
      const ColliderSlot& s = impl.colliders[i];
      return s.collider && inMask(mask, *s.object) && !s.object->destroyMarked();
    }
    if (o->getUserIndex2() == kTagBody) {
      const BodySlot& b = impl.bodies[i];
      if (!b.rb || b.object->destroyMarked()) return false;
      for (int p : b.parts)
        if (inMask(mask, *impl.colliders[static_cast<size_t>(p)].object)) return true;
    }
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound, Bullet hands over the child's index in m_triangleIndex; -1 means that the
    // hit came without such detail.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    int s = impl.colliderOf(r.m_collisionObject, child);
    // Returning the old fraction leaves the ray's reach as it was, so a refused hit does not hide
    // the shapes behind it.
    if (s < 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    const ColliderSlot& cs = impl.colliders[static_cast<size_t>(s)];
    if (!inMask(mask, *cs.object) || cs.object->destroyMarked()) return m_closestHitFraction;
    // A ray that starts inside a shape passes out of it unseen.
    if (phys::containsPoint(cs.geom, impl.shapeWorldPose(cs), from)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    slot = s;
    normal = normalInWorldSpace
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

// Gathers objects by their broadphase boxes alone, so the caller still has to test the real
// shapes. Returning true keeps the search going.
struct CollectCallback : btBroadphaseAabbCallback {
  explicit CollectCallback(std::vector<const btCollisionObject*>& o) : out(o) {}
  std::vector<const btCollisionObject*>& out;
  bool process(const btBroadphaseProxy* proxy) override {
    out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

}  // namespace

bool PhysicsWorld::Impl::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask,
                                 RaycastHit& hit) {
  flush();
  float len = dir.length();
  // The length check keeps a zero direction out of the division below; the negated comparison also
  // turns away a NaN distance.
  if (len < 1e-12f || !(maxDistance > 0)) return false;
  maxDistance = std::min(maxDistance, kLongestRay);
  Vec3 unit = dir / len;
  btVector3 from = bt(origin);
  btVector3 to = bt(origin + unit * maxDistance);
  RayCallback cb(*this, mask, from);
  // Bullet casts rays at convex shapes with its subsimplex solver unless this flag asks for the
  // GJK one.
  cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  world.rayTest(from, to, cb);
  if (cb.slot < 0) return false;
  const ColliderSlot& s = colliders[static_cast<size_t>(cb.slot)];
  // The fraction is of the clamped length: 0.25 of a 40 m ray is 10 m, however long dir was.
  hit.distance = cb.m_closestHitFraction * maxDistance;
  hit.point = origin + unit * hit.distance;
  hit.normal = vec(cb.normal.length2() > 0 ? cb.normal.normalized() : -bt(unit));
  hit.collider = s.collider;
  hit.object = s.object;
  hit.rigidbody = s.body >= 0 ? bodies[static_cast<size_t>(s.body)].rb : nullptr;
  return true;
}

int PhysicsWorld::Impl::overlapSphere(Vec3 centre, float radius, uint32_t mask,
                                      std::vector<Collider*>& out) {
  flush();
  out.clear();
  // A negative or NaN radius finds nothing, and out is already empty by then. Zero is allowed and
  // tests a single point.
  if (!(radius >= 0)) return 0;
  candidates.clear();
  found.clear();
  btVector3 c = bt(centre);
  btVector3 ext(radius, radius, radius);
  CollectCallback collect(candidates);
  broadphase.aabbTest(c - ext, c + ext, collect);
  auto test = [&](int slot) {
    const ColliderSlot& s = colliders[static_cast<size_t>(slot)];
    if (!s.collider || !s.shape || !inMask(mask, *s.object) || s.object->destroyMarked()) return;
    if (phys::touchesSphere(s.geom, shapeWorldPose(s), c, radius))
      found.emplace_back(s.id, s.collider);
  };
  for (const btCollisionObject* o : candidates) {
    if (o->getUserIndex2() == kTagCollider) {
      test(o->getUserIndex());
    } else if (o->getUserIndex2() == kTagBody) {
      const BodySlot& b = bodies[static_cast<size_t>(o->getUserIndex())];
      if (b.rb)
        for (int p : b.parts) test(p);
    }
  }
  // The broadphase returns objects in the order of its tree; sorting by id gives callers the order
  // in which the shapes were added.
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& f : found) out.push_back(f.second);
  return static_cast<int>(out.size());
}

}  // namespace tw
