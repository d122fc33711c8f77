#pragma once
// Internal to the physics sources: the Bullet world behind PhysicsWorld and
// the records that tie its objects to our components.
//
// Each shape is a record (a collider slot). A static shape, and every
// trigger shape, is a Bullet object of its own; the solid shapes of a body
// make up that body's Bullet shape (the shape itself when there is one, a
// compound around the centre of mass when there are more). Trigger shapes of
// a body follow it as separate objects, so that they report overlaps
// without pushing, except on a body with no solid shape at all: there they
// are the body's shape and the whole body pushes nothing. Bullet objects
// carry the record's kind and index in their user indices.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeGeometry.h"

namespace tw {

enum : int { kTagCollider = 1, kTagBody = 2 };

struct ColliderSlot {
  Collider* collider = nullptr;  // null: a free slot
  Ref<Collider> ref;
  GameObject* object = nullptr;
  Transform* transform = nullptr;
  uint32_t id = 0;  // never reused, so pair keys never alias
  int body = -1;    // the body slot it moves with
  bool trigger = false;
  bool dirty = true;
  bool built = false;
  int layer = 0;
  ShapeDesc desc;
  Vec3 scale{1, 1, 1};
  phys::ShapeGeom geom;
  std::shared_ptr<btCollisionShape> shape;  // boxes, balls and capsules of one size share one
  std::unique_ptr<phys::MeshData> mesh;
  std::unique_ptr<btCollisionObject> own;          // static and trigger shapes
  btTransform local = btTransform::getIdentity();  // in the body object's frame
  // Which callbacks the components that hear this shape listen to, cached
  // against the component lists it was worked out from.
  uint32_t listen = 0;
  uint32_t listenStamp = 0;  // the scan that last worked it out
  size_t listenCount[2] = {~size_t{0}, ~size_t{0}};
  const void* listenLast[2] = {nullptr, nullptr};
  const GameObject* listenBody = nullptr;
  // The components that listen, own object's first, with their hook bits.
  struct Listener {
    Component* component;
    Handle handle;  // checked before each call: a callback may destroy a listener
    uint32_t hooks;
  };
  std::vector<Listener> listenList;
};

struct BodySlot {
  Rigidbody* rb = nullptr;  // null: a free slot
  Ref<Rigidbody> ref;
  Ref<GameObject> objectRef;
  GameObject* object = nullptr;
  Transform* transform = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<int> solids;    // collider slots of its solid shapes
  std::vector<int> parts;     // the built ones, in the order of the Bullet shape's children
  bool triggerBody = false;   // no solid shapes: the parts are its trigger shapes
  std::vector<int> triggers;  // collider slots of trigger shapes that follow the body
  btVector3 inertia{1, 1, 1};
  btTransform principal = btTransform::getIdentity();  // body frame in the object's frame
  btTransform principalInv = btTransform::getIdentity();
  bool dirty = true;
  bool kinematic = false;
  int layer = 0;
  // Before the last step: for contact velocities and interpolation.
  btVector3 prevLinear{0, 0, 0};
  btVector3 prevAngular{0, 0, 0};
  Vec3 prevPos, currPos;
  Quat prevRot, currRot;
};

struct PairRecord {
  uint64_t key = 0;
  int a = -1, b = -1;  // collider slots; a has the smaller id
  uint32_t stamp = 0;  // the last scan that saw the pair touching
  int event = -1;      // this scan's event for the pair
  bool trigger = false;
};

// Pairs that touch, by key, with removal that keeps the rest packed.
class PairTable {
 public:
  std::vector<PairRecord> records;
  int find(uint64_t key) const;
  int insert(const PairRecord& r);
  void removeAt(int index);
  void clear();

 private:
  static size_t hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<size_t>(k);
  }
  void rehash(size_t buckets);
  std::vector<int> buckets_;
  size_t mask_ = 0;
};

struct PhysEvent {
  enum Kind : uint8_t { Enter, Stay, Exit };
  struct Point {
    Vec3 onA, onB;
    Vec3 normalOnB;  // out of B toward A
    float distance;
  };
  Kind kind = Enter;
  bool trigger = false;
  Ref<Collider> a, b;
  // Where the shapes were recorded when the event was made: while a slot
  // still holds the same shape, its cached listeners can be used.
  int slotA = -1, slotB = -1;
  uint32_t idA = 0, idB = 0;
  Ref<GameObject> bodyObjectA, bodyObjectB;  // body objects other than the shapes' own
  Ref<Rigidbody> bodyA, bodyB;
  Vec3 relativeVelocity;  // A minus B
  int pointCount = 0;
  Point points[Contact::kMaxPoints];
};

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  struct Filter : btOverlapFilterCallback {
    Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  } filter;
  btEmptyShape emptyShape;
  uint32_t layerRows[32];

  std::vector<ColliderSlot> colliders;
  std::vector<int> freeColliders;
  std::vector<BodySlot> bodies;
  std::vector<int> freeBodies;
  uint32_t nextId = 1;
  bool anyDirty = false;
  std::vector<std::shared_ptr<btCollisionShape>> retired;  // shapes replaced during a flush
  // Identical convex shapes are one Bullet shape: less to build and to keep
  // in cache.
  struct ShapeKey {
    int kind, axis;
    float d[4];
    bool operator==(const ShapeKey&) const = default;
  };
  struct ShapeKeyHash {
    size_t operator()(const ShapeKey& k) const;
  };
  std::unordered_map<ShapeKey, std::weak_ptr<btCollisionShape>, ShapeKeyHash> shapeCache;
  size_t shapeSweepAt = 64;
  std::shared_ptr<btCollisionShape> shapeFor(ColliderSlot& s, const ShapeDesc& d, Vec3 scale,
                                             std::string& problem);
  std::vector<std::unique_ptr<phys::MeshData>> retiredMeshes;
  std::vector<GameObject*> walk;
  btAlignedObjectArray<btScalar> partMasses;

  PairTable pairs;
  uint32_t stamp = 0;
  std::vector<PhysEvent> events;
  std::vector<PhysEvent> pendingExits;  // from shapes that left the world
  std::vector<PhysEvent> exitsNow;
  bool dispatching = false;

  // ---- records (PhysicsWorld.cpp)
  int addCollider(Collider& c);
  void removeCollider(int slot);
  void markColliderDirty(int slot);
  int addBody(Rigidbody& rb);
  void removeBody(int slot);
  void markBodyDirty(int slot);
  int findBodyFor(const ColliderSlot& s) const;
  void flush();
  void resolveCollider(int slot);
  void rebuildBody(int slot);
  void applyBodySettings(BodySlot& b);
  void applyMotionSettings(BodySlot& b);
  void placeStandalone(int slot);
  void placeAttachedTriggers(BodySlot& b);
  btTransform shapeWorldPose(const ColliderSlot& s) const;  // of the built shape
  btTransform shapeWorldFromTransform(const ColliderSlot& s) const;
  btTransform objectPose(const Transform& t) const;
  void teleportBody(BodySlot& b, const btTransform& objectPose, bool keepVelocity);
  void wakeAround(const btCollisionObject& o);
  void refreshPairs(btCollisionObject& o);
  bool layersCollide(int a, int b) const { return (layerRows[a] >> b) & 1u; }
  int layerOf(const btCollisionObject& o) const;
  bool objectsMayTouch(const btCollisionObject& a, const btCollisionObject& b) const;
  bool collidersMayTouch(int a, int b) const;

  // ---- the step (PhysicsWorld.cpp)
  void syncIn();
  void prepareBodies();
  void writeBack();

  // ---- events (PhysicsEvents.cpp)
  // Trusts this scan's answer when `inScan`.
  uint32_t listeners(int slot, bool inScan = false);
  int singlePart(const btCollisionObject* o) const;
  int colliderOf(const btCollisionObject* o, int childIndex) const;
  void scan();
  void dispatch();
  void deliver(const PhysEvent& e);
  void dropPairsOf(int slot);
  void flushExits(const Collider* only);
  PhysEvent makeEvent(PhysEvent::Kind kind, const PairRecord& r);
  Vec3 pointVelocity(int slot, const Vec3& p) const;

  // ---- queries (PhysicsQueries.cpp)
  bool raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, RaycastHit& hit);
  int overlapSphere(Vec3 centre, float radius, uint32_t mask, std::vector<Collider*>& out);
  std::vector<const btCollisionObject*> candidates;
  std::vector<std::pair<uint32_t, Collider*>> found;
};

}  // namespace tw
