// The records behind the physics world: shapes and bodies entering and
// leaving it, their Bullet objects built and rebuilt, and which pairs may touch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::bt;
using phys::quat;
using phys::vec;

namespace {

constexpr float kSleepLinear = 0.1f;   // m/s
constexpr float kSleepAngular = 0.1f;  // rad/s
// Bullet by default multiplies the friction of the two objects in contact, so two of these meet
// with 0.6 · 0.6 = 0.36.
constexpr float kFriction = 0.6f;
// All group and mask bits are set, so these bits alone rule out no pair; layers and bodies are
// weighed in objectsMayTouch.
constexpr int kAllFilter = -1;

// Bullet damps by (1 − d)^dt each step; this makes that 1 / (1 + drag · dt).
float bulletDamping(float drag) {
  if (drag <= 0) return 0;
  // Raising f to 1 / kStep cancels the power of dt that Bullet applies. Taking a step of 0.02 s
  // and drag 5 as an example: f = 1 / 1.1 ≈ 0.909, the damping is 1 − 0.909^50 ≈ 0.9915, and
  // Bullet's 0.0085^0.02 gives 0.909 back.
  double f = 1.0 / (1.0 + static_cast<double>(drag) * PhysicsWorld::kStep);
  return static_cast<float>(std::clamp(1.0 - std::pow(f, 1.0 / PhysicsWorld::kStep), 0.0, 1.0));
}

// Keeps a list of slots sorted by collider id and skips a slot that is already there. Slot numbers
// are reused and say nothing about age: with slots 4 (id 7) and 2 (id 9) in the list, slot 3 (id
// 8) goes between them. Slots must leave the list before their record is reset, or the search
// would compare against id 0.
template <class V>
void insertById(V& list, int slot, const std::vector<ColliderSlot>& colliders) {
  auto it = std::lower_bound(list.begin(), list.end(), slot, [&](int a, int b) {
    return colliders[static_cast<size_t>(a)].id < colliders[static_cast<size_t>(b)].id;
  });
  if (it == list.end() || *it != slot) list.insert(it, slot);
}

// Wakes the dynamic bodies whose broadphase boxes overlap the searched box. Objects that are not
// rigid bodies upcast to null and are passed over.
struct WakeCallback : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (auto* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject())
      rb->activate(true);
    return true;
  }
};

}  // namespace

// Only fills in the record; the shape is built and put into the world by the next flush. Growing
// the vector can move the records, so a ColliderSlot reference must not be held across this call.
// Bullet objects refer to records by index for that reason.
int PhysicsWorld::Impl::addCollider(Collider& c) {
  int slot;
  if (!freeColliders.empty()) {
    slot = freeColliders.back();
    freeColliders.pop_back();
  } else {
    slot = static_cast<int>(colliders.size());
    colliders.emplace_back();
  }
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  s = ColliderSlot{};
  s.collider = &c;
  s.ref = &c;
  s.object = &c.gameObject();
  s.transform = &c.transform();
  s.id = nextId++;
  s.layer = s.object->layer();
  s.dirty = true;
  anyDirty = true;
  return slot;
}

// The order matters: pairs are dropped while the record still names its collider, and neighbours
// are woken while the object still has a broadphase box to search. Only after the world and the
// body have let go of the shape is the record reset, which may free it.
void PhysicsWorld::Impl::removeCollider(int slot) {
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  dropPairsOf(slot);
  if (s.own && s.own->getBroadphaseHandle()) {
    if (!s.trigger) wakeAround(*s.own);
    world.removeCollisionObject(s.own.get());
  }
  if (s.body >= 0) {
    BodySlot& b = bodies[static_cast<size_t>(s.body)];
    std::erase(b.triggers, slot);
    std::erase(b.solids, slot);
    // The body's shape may be this one's: rebuild it before the shape goes.
    if (std::find(b.parts.begin(), b.parts.end(), slot) != b.parts.end()) rebuildBody(s.body);
  }
  s.collider->slot_ = -1;
  s = ColliderSlot{};
  freeColliders.push_back(slot);
}

// The change takes effect at the next flush. The body is marked too, because its compound, mass
// split and inertia depend on this shape.
void PhysicsWorld::Impl::markColliderDirty(int slot) {
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  s.dirty = true;
  anyDirty = true;
  if (s.body >= 0) markBodyDirty(s.body);
}

// Takes a free or new slot and leaves the building of the Bullet body to flush. Previous and
// current pose start out equal, so interpolation has nothing to blend at first.
int PhysicsWorld::Impl::addBody(Rigidbody& rb) {
  int slot;
  if (!freeBodies.empty()) {
    slot = freeBodies.back();
    freeBodies.pop_back();
  } else {
    slot = static_cast<int>(bodies.size());
    bodies.emplace_back();
  }
  BodySlot& b = bodies[static_cast<size_t>(slot)];
  b = BodySlot{};
  b.rb = &rb;
  b.ref = &rb;
  b.object = &rb.gameObject();
  b.objectRef = b.object;
  b.transform = &rb.transform();
  b.layer = b.object->layer();
  b.currPos = b.prevPos = b.transform->position();
  b.currRot = b.prevRot = b.transform->rotation();
  markBodyDirty(slot);
  // Shapes already in the world below it now move with it.
  walk.clear();
  walk.push_back(b.object);
  // The list doubles as the queue of a breadth-first walk and grows inside the loop, hence the
  // index instead of iterators. Shapes below a nested body are marked as well; findBodyFor still
  // gives them to the nearer body.
  for (size_t i = 0; i < walk.size(); ++i) {
    GameObject* o = walk[i];
    for (auto& c : o->components())
      if (c->type() && c->type()->isA(typeOf<Collider>())) {
        auto* col = static_cast<Collider*>(c.get());
        if (col->slot_ >= 0) markColliderDirty(col->slot_);
      }
    for (Transform* child : o->transform().children()) walk.push_back(&child->gameObject());
  }
  return slot;
}

void PhysicsWorld::Impl::removeBody(int slot) {
  BodySlot& b = bodies[static_cast<size_t>(slot)];
  if (b.body) {
    // The velocities go back to the component, where rebuildBody reads them when it makes a new
    // Bullet body. For a kinematic body the component's own values stand.
    if (!b.kinematic) {
      b.rb->velocity_ = vec(b.body->getLinearVelocity());
      b.rb->angularVelocity_ = vec(b.body->getAngularVelocity());
    }
    if (b.body->isInWorld()) world.removeRigidBody(b.body.get());
  }
  // Its shapes become static ones (or move to a body further up).
  for (int s : b.solids) {
    colliders[static_cast<size_t>(s)].body = -1;
    markColliderDirty(s);
  }
  for (int s : b.triggers) {
    colliders[static_cast<size_t>(s)].body = -1;
    markColliderDirty(s);
  }
  b.rb->slot_ = -1;
  b = BodySlot{};
  freeBodies.push_back(slot);
}

void PhysicsWorld::Impl::markBodyDirty(int slot) {
  bodies[static_cast<size_t>(slot)].dirty = true;
  anyDirty = true;
}

// Climbs from the shape's own object to the root, so the nearest body wins. Rigidbodies that have
// no slot or belong to another world are passed over, and the climb goes on above them. Returns -1
// when there is none.
int PhysicsWorld::Impl::findBodyFor(const ColliderSlot& s) const {
  for (const Transform* t = s.transform; t; t = t->parent()) {
    for (auto& c : t->gameObject().components()) {
      if (c->type() && c->type()->isA(typeOf<Rigidbody>())) {
        auto* rb = static_cast<Rigidbody*>(c.get());
        if (rb->slot_ >= 0 && rb->world_ == &owner) return rb->slot_;
      }
    }
  }
  return -1;
}

// Scale is left out: Bullet poses are rigid, so scale goes into the shape's size and centre
// instead.
btTransform PhysicsWorld::Impl::objectPose(const Transform& t) const {
  return phys::pose(t.position(), t.rotation());
}

// Works from the description and scale stored by the last resolveCollider, together with the
// transform's present pose.
btTransform PhysicsWorld::Impl::shapeWorldFromTransform(const ColliderSlot& s) const {
  btTransform offset(btQuaternion::getIdentity(), bt(phys::scaledCenter(s.desc, s.scale)));
  return objectPose(*s.transform) * offset;
}

btTransform PhysicsWorld::Impl::shapeWorldPose(const ColliderSlot& s) const {
  if (s.own) return s.own->getWorldTransform();
  if (s.body >= 0) {
    const BodySlot& b = bodies[static_cast<size_t>(s.body)];
    // The body's pose is object pose · principal, so principalInv takes it back to the object's
    // frame, where s.local is measured.
    if (b.body) return b.body->getWorldTransform() * b.principalInv * s.local;
  }
  return shapeWorldFromTransform(s);
}

// Colliders come first, since resolving them moves shapes between bodies and marks those bodies
// dirty. Replaced shapes and meshes are held until the bodies are rebuilt, because Bullet objects
// keep raw pointers to their shapes.
void PhysicsWorld::Impl::flush() {
  if (!anyDirty) return;
  anyDirty = false;
  for (size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i].collider && colliders[i].dirty) resolveCollider(static_cast<int>(i));
  for (size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i].rb && bodies[i].dirty) rebuildBody(static_cast<int>(i));
  retired.clear();
  retiredMeshes.clear();
}

void PhysicsWorld::Impl::resolveCollider(int slot) {
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  s.dirty = false;
  ShapeDesc d = s.collider->shapeDesc();
  Vec3 scale = s.transform->lossyScale();
  bool trigger = s.collider->isTrigger;
  s.layer = s.object->layer();
  // Only a first build or a change of description or scale calls for a new shape; a mere move
  // keeps the old one.
  bool reshape = !s.built || !d.sameAs(s.desc) || !(scale == s.scale);
  s.desc = d;
  s.scale = scale;
  int newBody = findBodyFor(s);
  // A mesh is kept off any body. The warning is tied to a new shape, so moving the object does not
  // repeat it.
  if (d.kind == ShapeKind::Mesh) {
    if (newBody >= 0 && reshape)
      Log::warning("mesh collider on " + s.object->path() +
                   " is static level geometry: it follows its transform but does not move with "
                   "the body above it");
    newBody = -1;
  }
  if (!reshape && trigger == s.trigger && newBody == s.body) {
    if (s.body < 0 && s.own) placeStandalone(slot);
    if (s.body >= 0) markBodyDirty(s.body);
    return;
  }
  if (s.own && s.own->getBroadphaseHandle()) {
    if (!s.trigger) wakeAround(*s.own);
    world.removeCollisionObject(s.own.get());
  }
  if (s.body >= 0) {
    BodySlot& old = bodies[static_cast<size_t>(s.body)];
    std::erase(old.solids, slot);
    std::erase(old.triggers, slot);
    markBodyDirty(s.body);
  }
  // The old shape is parked, not freed: the body it was part of may point to it until rebuildBody
  // has run.
  if (reshape) {
    if (s.shape) retired.push_back(std::move(s.shape));
    if (s.mesh) retiredMeshes.push_back(std::move(s.mesh));
    std::string problem;
    s.shape = shapeFor(s, d, scale, problem);
    s.built = true;
    if (!problem.empty()) Log::warning("collider on " + s.object->path() + ": " + problem);
  }
  s.trigger = trigger;
  s.body = newBody;
  // Without a shape the record stays, but outside the world and the body's lists. As built is
  // already set, another attempt waits for a change of description or scale.
  if (!s.shape) return;
  if (newBody >= 0) {
    BodySlot& b = bodies[static_cast<size_t>(newBody)];
    insertById(trigger ? b.triggers : b.solids, slot, colliders);
    markBodyDirty(newBody);
  } else {
    placeStandalone(slot);
  }
}

// Mixes the four floats by their bit patterns, copied out with memcpy because reading them through
// an integer pointer would be undefined.
size_t PhysicsWorld::Impl::ShapeKeyHash::operator()(const ShapeKey& k) const {
  uint32_t bits[4];
  std::memcpy(bits, k.d, sizeof bits);
  size_t h = static_cast<size_t>(k.kind) * 31 + static_cast<size_t>(k.axis);
  for (uint32_t b : bits) h = h * 0x9e3779b97f4a7c15ULL + b;
  return h;
}

std::shared_ptr<btCollisionShape> PhysicsWorld::Impl::shapeFor(ColliderSlot& s, const ShapeDesc& d,
                                                               Vec3 scale, std::string& problem) {
  // Meshes bypass the cache; each one is built for its own collider, which also owns the mesh
  // data.
  if (d.kind == ShapeKind::Mesh) return phys::buildShape(d, scale, s.geom, s.mesh, problem);
  phys::measure(d, scale, s.geom, problem);
  const phys::ShapeGeom& g = s.geom;
  ShapeKey key{static_cast<int>(g.kind), g.axis, {g.half.x(), g.half.y(), g.half.z(), g.radius}};
  // Round shapes are told apart by axis, half segment and radius, so the box extents are blanked.
  // A half segment of 1 and a radius of 0.5 give {0, 1, 0, 0.5}.
  if (g.kind != ShapeKind::Box) {
    key.d[0] = key.d[2] = 0;
    key.d[1] = g.halfSegment;
  }
  std::weak_ptr<btCollisionShape>& entry = shapeCache[key];
  // The cache holds weak pointers, so a shape lives as long as some collider or the retired list
  // holds it. An expired entry is simply filled again below.
  if (auto shared = entry.lock()) return shared;
  std::shared_ptr<btCollisionShape> shape = phys::convexShape(g);
  entry = shape;
  // Expired entries are swept once the map reaches a limit, which is then set to twice what is
  // left, but at least 64. With 40 left the next sweep comes at 80, with 10 left at 64, so sweeps
  // stay rare as the map grows.
  if (shapeCache.size() >= shapeSweepAt) {
    std::erase_if(shapeCache, [](const auto& e) { return e.second.expired(); });
    shapeSweepAt = std::max<size_t>(64, shapeCache.size() * 2);
  }
  return shape;
}

// Makes or updates the shape's own static object. The record must have a shape. Calling it again
// for an object already in the world refreshes its pose, flags and box.
void PhysicsWorld::Impl::placeStandalone(int slot) {
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  if (!s.own) {
    s.own = std::make_unique<btCollisionObject>();
    s.own->setUserIndex(slot);
    s.own->setUserIndex2(kTagCollider);
    s.own->setFriction(kFriction);
  }
  s.own->setCollisionShape(s.shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  s.own->setCollisionFlags(flags);
  // Triggers stay awake so that they see sleeping bodies come and go; solid
  // static shapes sleep like Bullet's own static bodies.
  s.own->forceActivationState(s.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  s.own->setWorldTransform(shapeWorldFromTransform(s));
  if (!s.own->getBroadphaseHandle()) {
    world.addCollisionObject(s.own.get(), kAllFilter, kAllFilter);
  } else {
    world.updateSingleAabb(s.own.get());
  }
  // Runs after the box is updated, so it wakes the bodies at the shape's new place.
  if (!s.trigger) wakeAround(*s.own);
}

void PhysicsWorld::Impl::placeAttachedTriggers(BodySlot& b) {
  // On a trigger body the triggers are the body's own parts, so no separate objects may follow it.
  if (!b.body || b.triggerBody) return;
  btTransform bodyObject = b.body->getWorldTransform() * b.principalInv;
  for (int slot : b.triggers) {
    ColliderSlot& s = colliders[static_cast<size_t>(slot)];
    if (!s.shape) continue;
    if (!s.own) {
      s.own = std::make_unique<btCollisionObject>();
      s.own->setUserIndex(slot);
      s.own->setUserIndex2(kTagCollider);
    }
    if (s.own->getCollisionShape() != s.shape.get()) s.own->setCollisionShape(s.shape.get());
    s.own->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet skips a pair when both sides are asleep; staying awake keeps the overlap with a
    // sleeping body under test.
    s.own->forceActivationState(DISABLE_DEACTIVATION);
    s.own->setWorldTransform(bodyObject * s.local);
    if (!s.own->getBroadphaseHandle()) {
      world.addCollisionObject(s.own.get(), kAllFilter, kAllFilter);
    } else {
      world.updateSingleAabb(s.own.get());
    }
  }
}

// Takes the body out of the world, gathers its parts, picks a shape and mass frame for them, and
// puts it back. A Bullet body that already exists is kept, and with it the velocity of a dynamic
// body.
void PhysicsWorld::Impl::rebuildBody(int slot) {
  BodySlot& b = bodies[static_cast<size_t>(slot)];
  b.dirty = false;
  Rigidbody& rb = *b.rb;
  btTransform objPose = objectPose(*b.transform);
  btTransform toObject = objPose.inverse();
  b.parts.clear();
  for (int s : b.solids) {
    ColliderSlot& c = colliders[static_cast<size_t>(s)];
    // Measured through world poses, so that shapes on child objects get their full offset from the
    // body's object.
    c.local = toObject * shapeWorldFromTransform(c);
    // A shape can still be dirty here when removeCollider asks for the rebuild between flushes. It
    // is left out for now; resolving it marks the body dirty again.
    if (c.shape && !c.dirty) b.parts.push_back(s);
  }
  for (int s : b.triggers) {
    ColliderSlot& c = colliders[static_cast<size_t>(s)];
    c.local = toObject * shapeWorldFromTransform(c);
  }
  b.triggerBody = b.parts.empty() && !b.triggers.empty();
  if (b.triggerBody) {
    for (int s : b.triggers) {
      ColliderSlot& c = colliders[static_cast<size_t>(s)];
      // These shapes now belong to the body, so their separate objects go, or each overlap would
      // be found twice.
      if (c.own && c.own->getBroadphaseHandle()) world.removeCollisionObject(c.own.get());
      c.own.reset();
      if (c.shape && !c.dirty) b.parts.push_back(s);
    }
  }
  if (b.body && b.body->isInWorld()) world.removeRigidBody(b.body.get());

  // Bullet reads a mass of zero as static, so a dynamic body gets at least a tiny one.
  float mass = std::max(rb.mass_, 1e-7f);
  btCollisionShape* shape = &emptyShape;
  btTransform principal = btTransform::getIdentity();
  // Used when there are no parts: 2/5 · m · r² with r = 0.5 is 0.1 · m.
  btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a ball of half a metre
  // Emptied even if the compound is not used this time, since its children are raw pointers to
  // shapes that may soon be freed. Going from the end avoids reordering.
  if (b.compound)
    while (b.compound->getNumChildShapes() > 0)
      b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  if (b.parts.size() == 1) {
    ColliderSlot& c = colliders[static_cast<size_t>(b.parts[0])];
    shape = c.shape.get();
    // With one part the body's frame is the shape's own, so the centre of mass sits at the shape's
    // centre.
    principal = c.local;
    shape->calculateLocalInertia(mass, inertia);
  } else if (b.parts.size() > 1) {
    if (!b.compound) b.compound = std::make_unique<btCompoundShape>();
    float total = 0;
    for (int s : b.parts) total += phys::volumeOf(colliders[static_cast<size_t>(s)].geom);
    partMasses.resize(static_cast<int>(b.parts.size()));
    for (size_t i = 0; i < b.parts.size(); ++i) {
      ColliderSlot& c = colliders[static_cast<size_t>(b.parts[i])];
      b.compound->addChildShape(c.local, c.shape.get());
      // Mass is shared out by volume: volumes 3 and 1 with a mass of 8 give 6 and 2. If the
      // volumes add up to zero, the parts share equally.
      float share =
          total > 0 ? phys::volumeOf(c.geom) / total : 1.0f / static_cast<float>(b.parts.size());
      partMasses[static_cast<int>(i)] = mass * share;
    }
    b.compound->calculatePrincipalAxisTransform(&partMasses[0], principal, inertia);
    // Bullet wants the centre of mass at the body's origin, so the children are moved into the
    // principal frame. Two equal boxes at x = 0 and x = 2 have their centre at 1 and end up at -1
    // and 1.
    btTransform inv = principal.inverse();
    for (size_t i = 0; i < b.parts.size(); ++i)
      b.compound->updateChildTransform(
          static_cast<int>(i), inv * colliders[static_cast<size_t>(b.parts[i])].local, false);
    // The updates above pass false to put off the bounds, which are worked out once here.
    b.compound->recalculateLocalAabb();
    shape = b.compound.get();
  }
  b.principal = principal;
  b.principalInv = principal.inverse();
  b.inertia = inertia;
  // The component's velocities are used for a new Bullet body only; later rebuilds must not
  // overwrite what the simulation has reached.
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = kFriction;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserIndex(slot);
    b.body->setUserIndex2(kTagBody);
    b.body->setLinearVelocity(bt(rb.velocity_));
    b.body->setAngularVelocity(bt(rb.angularVelocity_));
  } else if (b.body->getCollisionShape() != shape) {
    b.body->setCollisionShape(shape);
  }
  btTransform bodyPose = objPose * principal;
  b.body->setWorldTransform(bodyPose);
  // Bullet derives a kinematic body's velocity from the gap between this pose and the world pose,
  // so both are set alike to keep a rebuild from looking like motion.
  b.body->setInterpolationWorldTransform(bodyPose);
  // Must come before addRigidBody, which looks at the static flag and the gravity flag when it
  // takes the body in.
  applyBodySettings(b);
  world.addRigidBody(b.body.get(), kAllFilter, kAllFilter);
  if (!b.kinematic) b.body->activate(true);
  placeAttachedTriggers(b);
  b.currPos = b.prevPos = b.transform->position();
  b.currRot = b.prevRot = b.transform->rotation();
}

void PhysicsWorld::Impl::applyBodySettings(BodySlot& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  b.kinematic = rb.isKinematic_;
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (b.triggerBody) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  if (b.kinematic) {
    // A zero mass makes Bullet set its static flag; the flags are read afresh on the next line so
    // that the kinematic bit is added to it.
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    body.setCollisionFlags(flags);
    body.setMassProps(std::max(rb.mass_, 1e-7f), b.inertia);
    // A body that was kinematic would otherwise stay awake for good. Bullet ignores a plain state
    // change out of DISABLE_DEACTIVATION, so it is forced.
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
  }
  // setMassProps stores the inertia in the body's own axes; this brings the world-space tensor up
  // to date with it.
  body.updateInertiaTensor();
  body.setSleepingThresholds(kSleepLinear, kSleepAngular);
  applyMotionSettings(b);
}

// Needs the mass to be set already, because setGravity turns the acceleration into a force with
// the mass of that moment.
void PhysicsWorld::Impl::applyMotionSettings(BodySlot& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  if (rb.useGravity_ && !b.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(bt(owner.gravity_));
  } else {
    // Without this flag, addRigidBody would hand a dynamic body the world's gravity again.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  body.setDamping(bulletDamping(rb.drag_), bulletDamping(rb.angularDrag_));
  int c = rb.constraints_;
  // A factor of 0 blocks an axis and 1 leaves it free: kFreezePositionY alone gives (1, 0, 1).
  body.setLinearFactor(btVector3(c & kFreezePositionX ? 0.0f : 1.0f,
                                 c & kFreezePositionY ? 0.0f : 1.0f,
                                 c & kFreezePositionZ ? 0.0f : 1.0f));
  body.setAngularFactor(btVector3(c & kFreezeRotationX ? 0.0f : 1.0f,
                                  c & kFreezeRotationY ? 0.0f : 1.0f,
                                  c & kFreezeRotationZ ? 0.0f : 1.0f));
}

// Moves a body at once, with pose meaning the object's pose and not that of the centre of mass.
// Before the first build it does nothing; rebuildBody will read the transform then. Previous and
// current pose are set alike, so interpolation does not sweep across the jump.
void PhysicsWorld::Impl::teleportBody(BodySlot& b, const btTransform& pose, bool keepVelocity) {
  if (!b.body) return;
  btTransform t = pose * b.principal;
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  if (!keepVelocity || b.kinematic) {
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  }
  // Bullet extrapolates from its interpolation velocities, so they must match the ones just kept
  // or cleared.
  b.body->setInterpolationLinearVelocity(b.body->getLinearVelocity());
  b.body->setInterpolationAngularVelocity(b.body->getAngularVelocity());
  if (!b.kinematic) b.body->activate(true);
  world.updateSingleAabb(b.body.get());
  placeAttachedTriggers(b);
  b.prevPos = b.currPos = vec(pose.getOrigin());
  b.prevRot = b.currRot = quat(pose.getRotation());
}

// A sleeping body does not notice that its support has changed, so callers use this around a solid
// shape that comes, goes or moves. It searches the box stored in the broadphase and does nothing
// for an object outside it.
void PhysicsWorld::Impl::wakeAround(const btCollisionObject& o) {
  if (!o.getBroadphaseHandle()) return;
  WakeCallback cb;
  broadphase.aabbTest(o.getBroadphaseHandle()->m_aabbMin, o.getBroadphaseHandle()->m_aabbMax, cb);
}

void PhysicsWorld::Impl::refreshPairs(btCollisionObject& o) {
  if (!o.getBroadphaseHandle()) return;
  // The broadphase looks for new pairs only when an object enters it or
  // moves; going out and in again makes it look at once.
  if (auto* rb = btRigidBody::upcast(&o)) {
    world.removeRigidBody(rb);
    world.addRigidBody(rb, kAllFilter, kAllFilter);
    if (!rb->isStaticOrKinematicObject()) rb->activate(true);
  } else {
    world.removeCollisionObject(&o);
    world.addCollisionObject(&o, kAllFilter, kAllFilter);
    wakeAround(o);
  }
}

// A body answers with the layer of its own object, whatever the layers of the child objects that
// hold its shapes.
int PhysicsWorld::Impl::layerOf(const btCollisionObject& o) const {
  int i = o.getUserIndex();
  return o.getUserIndex2() == kTagBody ? bodies[static_cast<size_t>(i)].layer
                                       : colliders[static_cast<size_t>(i)].layer;
}

namespace {
struct Side {
  int body = -1;  // the body it moves with
  bool trigger = false;
  bool dynamic = false;  // a dynamic body's own solid shapes
  bool marked = false;
  bool empty = false;  // a body without solid shapes
};
}  // namespace

// The rules run from the cheapest refusal to the role of each side. Shapes of one body ignore each
// other, which also covers a body and the triggers that follow it. A trigger pair needs a body on
// at least one side, so two static triggers are refused. A solid pair needs a dynamic body, so
// kinematic against static is refused.
bool PhysicsWorld::Impl::objectsMayTouch(const btCollisionObject& a,
                                         const btCollisionObject& b) const {
  auto side = [&](const btCollisionObject& o) {
    Side s;
    int i = o.getUserIndex();
    if (o.getUserIndex2() == kTagBody) {
      const BodySlot& bs = bodies[static_cast<size_t>(i)];
      s.body = i;
      s.trigger = bs.triggerBody;
      s.dynamic = !bs.kinematic && !bs.triggerBody;
      s.marked = bs.object->destroyMarked();
      s.empty = bs.parts.empty();
    } else {
      const ColliderSlot& cs = colliders[static_cast<size_t>(i)];
      s.body = cs.body;
      s.trigger = cs.trigger;
      s.marked = cs.object->destroyMarked();
    }
    return s;
  };
  Side sa = side(a), sb = side(b);
  if (sa.empty || sb.empty || sa.marked || sb.marked) return false;
  if (sa.body >= 0 && sa.body == sb.body) return false;
  if (!layersCollide(layerOf(a), layerOf(b))) return false;
  if (sa.trigger || sb.trigger) return sa.body >= 0 || sb.body >= 0;
  return sa.dynamic || sb.dynamic;
}

// Applies such rules to two single shapes instead of whole Bullet objects, and also refuses slots
// that have been freed.
bool PhysicsWorld::Impl::collidersMayTouch(int a, int b) const {
  const ColliderSlot& ca = colliders[static_cast<size_t>(a)];
  const ColliderSlot& cb = colliders[static_cast<size_t>(b)];
  if (!ca.collider || !cb.collider) return false;
  if (ca.object->destroyMarked() || cb.object->destroyMarked()) return false;
  if (ca.body >= 0 && ca.body == cb.body) return false;
  // A solid shape on a body goes by the body's layer, as its Bullet object does; a trigger keeps
  // its own.
  auto layer = [&](const ColliderSlot& c) {
    return c.body >= 0 && !c.trigger ? bodies[static_cast<size_t>(c.body)].layer : c.layer;
  };
  if (!layersCollide(layer(ca), layer(cb))) return false;
  if (ca.trigger || cb.trigger) return ca.body >= 0 || cb.body >= 0;
  // Trigger pairs have returned by now, so a shape on a non-kinematic body is known to be a solid
  // one.
  auto dynamic = [&](const ColliderSlot& c) {
    return c.body >= 0 && !bodies[static_cast<size_t>(c.body)].kinematic;
  };
  return dynamic(ca) || dynamic(cb);
}

// Bullet asks this when boxes begin to overlap, not again while the pair lasts. A later change of
// layers or roles therefore needs refreshPairs to have the pair judged anew.
bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                         btBroadphaseProxy* b) const {
  return impl->objectsMayTouch(*static_cast<const btCollisionObject*>(a->m_clientObject),
                               *static_cast<const btCollisionObject*>(b->m_clientObject));
}

}  // namespace tw
