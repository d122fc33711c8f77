#include "engine/physics/Collider.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/SphereCollider.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

Collider::~Collider() {
  if (world_ && slot_ >= 0) world_->removeCollider(*this);
}

void Collider::onEnable() {
  engine().system<PhysicsWorld>().addCollider(*this);
}

void Collider::onDisable() {
  if (world_) world_->removeCollider(*this);
}

void Collider::onDestroy() {
  if (world_) world_->colliderDying(*this);
}

void Collider::shapeChanged() {
  if (world_) world_->colliderChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  if (world_ && slot_ >= 0) {
    auto& impl = *world_->impl();
    impl.flush();
    const ColliderSlot& s = impl.colliders[static_cast<size_t>(slot_)];
    // A negative body index marks a static shape.
    return s.body >= 0 ? impl.bodies[static_cast<size_t>(s.body)].rb : nullptr;
  }
  // Out of the world: the body it would move with.
  if (shapeDesc().kind == ShapeKind::Mesh) return nullptr;
  return gameObject().getComponentInParent<Rigidbody>();
}

namespace {
// The shape at the collider's transform, for a collider that is not in the
// world (its world pose is then the transform's).
template <class F>
auto withLooseShape(const Collider& c, F&& f) {
  // The geometry and mesh data live only for this call, so f must return a result that does not
  // point into them.
  phys::ShapeGeom geom;
  std::unique_ptr<phys::MeshData> mesh;
  std::string problem;
  ShapeDesc d = c.shapeDesc();
  Vec3 scale = c.transform().lossyScale();
  auto shape = phys::buildShape(d, scale, geom, mesh, problem);
  // The centre offset is applied inside the object's pose, so it turns with the object.
  btTransform at = phys::pose(c.transform().position(), c.transform().rotation()) *
                   btTransform(btQuaternion::getIdentity(), phys::bt(phys::scaledCenter(d, scale)));
  return f(shape != nullptr, geom, at);
}
}  // namespace

Vec3 Collider::closestPoint(Vec3 p) const {
  auto find = [&](bool ok, const phys::ShapeGeom& g, const btTransform& at) {
    // Without a usable shape the answer is p itself, the same as for a point inside, so callers
    // cannot tell the two apart by the result.
    if (!ok) return p;
    bool inside = false;
    return phys::vec(phys::closestPoint(g, at, phys::bt(p), inside));
  };
  if (world_ && slot_ >= 0) {
    auto& impl = *world_->impl();
    impl.flush();
    const ColliderSlot& s = impl.colliders[static_cast<size_t>(slot_)];
    return find(s.shape != nullptr, s.geom, impl.shapeWorldPose(s));
  }
  return withLooseShape(*this, find);
}

bool Collider::containsPoint(Vec3 p) const {
  auto test = [&](bool ok, const phys::ShapeGeom& g, const btTransform& at) {
    return ok && phys::containsPoint(g, at, phys::bt(p));
  };
  if (world_ && slot_ >= 0) {
    auto& impl = *world_->impl();
    impl.flush();
    const ColliderSlot& s = impl.colliders[static_cast<size_t>(slot_)];
    return test(s.shape != nullptr, s.geom, impl.shapeWorldPose(s));
  }
  return withLooseShape(*this, test);
}

ShapeDesc BoxCollider::shapeDesc() const {
  ShapeDesc d;
  d.kind = ShapeKind::Box;
  d.center = center;
  d.size = size;
  return d;
}

ShapeDesc SphereCollider::shapeDesc() const {
  ShapeDesc d;
  d.kind = ShapeKind::Sphere;
  d.center = center;
  d.radius = radius;
  return d;
}

ShapeDesc CapsuleCollider::shapeDesc() const {
  ShapeDesc d;
  d.kind = ShapeKind::Capsule;
  d.center = center;
  d.radius = radius;
  d.height = height;
  d.direction = direction;
  return d;
}

void CapsuleCollider::setDirection(int d) {
  direction = d;
  shapeChanged();
}

ShapeDesc MeshCollider::shapeDesc() const {
  ShapeDesc d;
  d.kind = ShapeKind::Mesh;
  // The description points at this collider's own arrays, so it must not outlive the collider or
  // be used across a change to them.
  d.vertices = &vertices;
  d.triangles = &triangles;
  return d;
}

}  // namespace tw
