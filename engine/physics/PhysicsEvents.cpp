// Trigger and contact callbacks: which shape pairs touch after each step,
// compared with the step before, and their delivery to components.
#include <algorithm>

#include "engine/physics/PhysicsImpl.h"
#include "engine/scene/GameObject.h"

namespace tw {

using phys::vec;

namespace {

// Bullet keeps manifold points up to a couple of centimetres apart; a pair
// starts touching closer than that and keeps touching while its manifold
// has points (triggers: while they overlap, give or take a hair).
constexpr float kContactEnter = 0.005f;
// A trigger pair begins at contact or overlap but ends only beyond the larger distance, so a shape
// hovering at the border does not enter and exit in turn.
constexpr float kTriggerEnter = 0.0f;
constexpr float kTriggerStay = 0.005f;

// Shape ids stay below 2^31; the low bit keeps a trigger pair apart from the
// contact pair the same shapes make once one stops being a trigger.
uint64_t keyOf(uint32_t a, uint32_t b, bool trigger) {
  // From the top: a in 31 bits, b in 32, then the trigger bit. For a = 3, b = 5 and a trigger, the
  // low 33 bits hold 5 * 2 + 1 = 11. Order matters, so scan() passes the smaller id first.
  return (static_cast<uint64_t>(a) << 33) | (static_cast<uint64_t>(b) << 1) | (trigger ? 1u : 0u);
}

}  // namespace

// ---- pair table ---------------------------------------------------------------

int PairTable::find(uint64_t key) const {
  if (buckets_.empty()) return -1;
  // The search ends because insert() keeps the table at most half full, so an empty bucket is
  // there to stop at.
  for (size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
    int r = buckets_[i];
    if (r < 0) return -1;
    if (records[static_cast<size_t>(r)].key == key) return r;
  }
}

// Does not look for an equal key, so the caller must have had -1 from find() first. The table
// starts with 64 buckets and doubles before it would pass half full: the 33rd record makes it 128.
// The size must stay a power of two for mask_ to work.
int PairTable::insert(const PairRecord& r) {
  if ((records.size() + 1) * 2 > buckets_.size()) rehash(std::max<size_t>(64, buckets_.size() * 2));
  int index = static_cast<int>(records.size());
  records.push_back(r);
  size_t i = hash(r.key) & mask_;
  while (buckets_[i] >= 0) i = (i + 1) & mask_;
  buckets_[i] = index;
  return index;
}

// The last record moves into the freed index, so record indices held elsewhere may go stale. Loops
// that remove while walking must run from the end down.
void PairTable::removeAt(int index) {
  auto bucketOf = [&](int rec) {
    size_t i = hash(records[static_cast<size_t>(rec)].key) & mask_;
    while (buckets_[i] != rec) i = (i + 1) & mask_;
    return i;
  };
  // Linear probing: entries after the hole that may sit in it move back.
  size_t hole = bucketOf(index);
  for (size_t j = (hole + 1) & mask_; buckets_[j] >= 0; j = (j + 1) & mask_) {
    size_t home = hash(records[static_cast<size_t>(buckets_[j])].key) & mask_;
    // An entry may stay only if its home bucket lies after the hole and up to j, counted round the
    // end of the table. With the hole at 5 and j at 7, home 6 stays, but home 5 moves, as a search
    // from there would stop at the hole. With the hole at 62 of 64 and j at 1, home 63 stays.
    bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!stays) {
      buckets_[hole] = buckets_[j];
      hole = j;
    }
  }
  buckets_[hole] = -1;
  int last = static_cast<int>(records.size()) - 1;
  if (index != last) {
    // The bucket is found through the last record's key, so this must come before pop_back().
    buckets_[bucketOf(last)] = index;
    records[static_cast<size_t>(index)] = records[static_cast<size_t>(last)];
  }
  records.pop_back();
}

void PairTable::clear() {
  records.clear();
  std::fill(buckets_.begin(), buckets_.end(), -1);
}

void PairTable::rehash(size_t n) {
  buckets_.assign(n, -1);
  mask_ = n - 1;
  // Records keep their indices; only the buckets that point at them are rebuilt.
  for (size_t r = 0; r < records.size(); ++r) {
    size_t i = hash(records[r].key) & mask_;
    while (buckets_[i] >= 0) i = (i + 1) & mask_;
    buckets_[i] = static_cast<int>(r);
  }
}

// ---- who listens ----------------------------------------------------------------

uint32_t PhysicsWorld::Impl::listeners(int slot, bool inScan) {
  // Returns the hooks of the components on the shape's object and on its body's object, combined.
  // Within a scan the first answer for a slot is reused. Otherwise the list is gathered anew only
  // when the component count, the last component or the body's object differs from what was noted
  // last time.
  ColliderSlot& s = colliders[static_cast<size_t>(slot)];
  if (inScan && s.listenStamp == stamp) return s.listen;
  s.listenStamp = stamp;
  const GameObject* bodyObject = s.body >= 0 ? bodies[static_cast<size_t>(s.body)].object : nullptr;
  // A body on the shape's own object would otherwise have its components gathered twice and called
  // twice.
  if (bodyObject == s.object) bodyObject = nullptr;
  const auto& own = s.object->components();
  size_t n0 = own.size(), n1 = 0;
  const void* last0 = own.empty() ? nullptr : own.back().get();
  const void* last1 = nullptr;
  if (bodyObject) {
    n1 = bodyObject->components().size();
    last1 = bodyObject->components().back().get();
  }
  if (n0 == s.listenCount[0] && last0 == s.listenLast[0] && bodyObject == s.listenBody &&
      n1 == s.listenCount[1] && last1 == s.listenLast[1])
    return s.listen;
  uint32_t mask = 0;
  s.listenList.clear();
  auto gather = [&](const GameObject& o) {
    for (auto& c : o.components()) {
      uint32_t hooks = c->type() ? c->type()->hooks : 0;
      mask |= hooks;
      if (hooks & (kHookTrigger | kHookContact)) s.listenList.push_back({c.get(), c->handle(), hooks});
    }
  };
  gather(*s.object);
  if (bodyObject) gather(*bodyObject);
  s.listenCount[0] = n0;
  s.listenCount[1] = n1;
  s.listenLast[0] = last0;
  s.listenLast[1] = last1;
  s.listenBody = bodyObject;
  return s.listen = mask;
}

// Gives the collider slot when the object has just one shape, -1 when a body has several and
// colliderOf() must decide for each point, and -2 when there is nothing to report.
int PhysicsWorld::Impl::singlePart(const btCollisionObject* o) const {
  if (o->getUserIndex2() == kTagCollider) return o->getUserIndex();
  if (o->getUserIndex2() != kTagBody) return -2;
  const auto& parts = bodies[static_cast<size_t>(o->getUserIndex())].parts;
  return parts.size() == 1 ? parts[0] : (parts.empty() ? -2 : -1);
}

int PhysicsWorld::Impl::colliderOf(const btCollisionObject* o, int childIndex) const {
  int i = o->getUserIndex();
  if (o->getUserIndex2() == kTagCollider) return i;
  if (o->getUserIndex2() != kTagBody) return -1;
  const auto& parts = bodies[static_cast<size_t>(i)].parts;
  if (parts.size() == 1) return parts[0];
  if (childIndex >= 0 && static_cast<size_t>(childIndex) < parts.size())
    return parts[static_cast<size_t>(childIndex)];
  return -1;
}

// For a dynamic body this uses the velocity stored before the step, since the solver has already
// changed the current one. Spin adds its part at the point: prevAngular (0, 0, 2) and r (1, 0, 0)
// give (0, 2, 0). A shape without a body counts as at rest.
Vec3 PhysicsWorld::Impl::pointVelocity(int slot, const Vec3& p) const {
  int b = colliders[static_cast<size_t>(slot)].body;
  if (b < 0) return {};
  const BodySlot& body = bodies[static_cast<size_t>(b)];
  if (!body.body) return {};
  btVector3 r = phys::bt(p) - body.body->getCenterOfMassPosition();
  // A kinematic body's velocity is the one the step worked out from its move.
  if (body.kinematic) return vec(body.body->getVelocityInLocalPoint(r));
  return vec(body.prevLinear + body.prevAngular.cross(r));
}

// Reads both collider slots, so it must run while the shapes still occupy them. The event keeps
// references and ids besides the slot numbers, which lets deliver() notice that a shape has left.
// The body's object is filled in only when it differs from the shape's own.
PhysEvent PhysicsWorld::Impl::makeEvent(PhysEvent::Kind kind, const PairRecord& r) {
  PhysEvent e;
  e.kind = kind;
  e.trigger = r.trigger;
  const ColliderSlot& a = colliders[static_cast<size_t>(r.a)];
  const ColliderSlot& b = colliders[static_cast<size_t>(r.b)];
  e.a = a.ref;
  e.b = b.ref;
  e.slotA = r.a;
  e.slotB = r.b;
  e.idA = a.id;
  e.idB = b.id;
  if (a.body >= 0) {
    const BodySlot& body = bodies[static_cast<size_t>(a.body)];
    e.bodyA = body.ref;
    if (body.object != a.object) e.bodyObjectA = body.objectRef;
  }
  if (b.body >= 0) {
    const BodySlot& body = bodies[static_cast<size_t>(b.body)];
    e.bodyB = body.ref;
    if (body.object != b.object) e.bodyObjectB = body.objectRef;
  }
  return e;
}

// ---- after a step -----------------------------------------------------------------

void PhysicsWorld::Impl::scan() {
  // The new stamp outdates the cached listeners and every pair's mark in one go. Pairs found
  // touching below take the new stamp, and those still on an old one at the end have separated.
  ++stamp;
  events.clear();
  auto listens = [&](int a, int b, bool trigger) {
    uint32_t bit = trigger ? kHookTrigger : kHookContact;
    return ((listeners(a, true) | listeners(b, true)) & bit) != 0;
  };
  int manifolds = dispatcher.getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
    int np = mf->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = mf->getBody0();
    const btCollisionObject* o1 = mf->getBody1();
    int single0 = singlePart(o0), single1 = singlePart(o1);
    if (single0 == -2 || single1 == -2) continue;
    // Points of one manifold nearly always belong to one pair of shapes.
    int lastA = -1, lastB = -1, r = -1;
    bool swapped = false, trigger = false;
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = mf->getContactPoint(j);
      int sa = single0 >= 0 ? single0 : colliderOf(o0, pt.m_index0);
      int sb = single1 >= 0 ? single1 : colliderOf(o1, pt.m_index1);
      if (sa < 0 || sb < 0 || sa == sb) continue;
      if (sa != lastA || sb != lastB) {
        lastA = sa;
        lastB = sb;
        // Bullet may list the two objects either way round. Sorting by id gives a pair one key,
        // and swapped tells the code below to exchange the point data to match.
        swapped = colliders[static_cast<size_t>(sa)].id > colliders[static_cast<size_t>(sb)].id;
        const ColliderSlot& ca = colliders[static_cast<size_t>(swapped ? sb : sa)];
        const ColliderSlot& cb = colliders[static_cast<size_t>(swapped ? sa : sb)];
        trigger = ca.trigger || cb.trigger;
        r = pairs.find(keyOf(ca.id, cb.id, trigger));
      }
      int a = swapped ? sb : sa, b = swapped ? sa : sb;
      float d = pt.getDistance();
      if (r < 0) {
        // A point that is too far away leaves r at -1, so a closer point later in the same
        // manifold can still start the pair.
        if (d > (trigger ? kTriggerEnter : kContactEnter) || !collidersMayTouch(a, b)) continue;
        PairRecord rec;
        rec.key = keyOf(colliders[static_cast<size_t>(a)].id, colliders[static_cast<size_t>(b)].id,
                        trigger);
        rec.a = a;
        rec.b = b;
        rec.trigger = trigger;
        rec.stamp = stamp;
        r = pairs.insert(rec);
        // The pair is stored even when nobody listens. A listener that appears later therefore
        // gets Stay, not a late Enter.
        if (listens(a, b, trigger)) {
          pairs.records[static_cast<size_t>(r)].event = static_cast<int>(events.size());
          events.push_back(makeEvent(PhysEvent::Enter, rec));
        }
      } else if (pairs.records[static_cast<size_t>(r)].stamp != stamp) {
        // Pairs that may not touch never reach the broadphase, and changes
        // that would forbid one take the object out and back in.
        if (trigger && d > kTriggerStay) continue;
        PairRecord& rec = pairs.records[static_cast<size_t>(r)];
        rec.stamp = stamp;
        // The old index referred to the previous step's events, which have been cleared.
        rec.event = -1;
        if (listens(a, b, trigger)) {
          rec.event = static_cast<int>(events.size());
          events.push_back(makeEvent(PhysEvent::Stay, rec));
        }
      }
      const PairRecord& rec = pairs.records[static_cast<size_t>(r)];
      // Trigger events carry no points, and a pair without an event has nowhere to put them.
      if (trigger || rec.event < 0) continue;
      PhysEvent& e = events[static_cast<size_t>(rec.event)];
      if (e.pointCount >= Contact::kMaxPoints) continue;
      PhysEvent::Point& p = e.points[e.pointCount++];
      p.onA = vec(swapped ? pt.m_positionWorldOnB : pt.m_positionWorldOnA);
      p.onB = vec(swapped ? pt.m_positionWorldOnA : pt.m_positionWorldOnB);
      p.normalOnB = vec(swapped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
      p.distance = d;
      // The impact velocity is taken at the pair's first stored point only.
      if (e.pointCount == 1) e.relativeVelocity = pointVelocity(a, p.onA) - pointVelocity(b, p.onB);
    }
  }
  // Runs from the end down because removeAt() fills the gap with the last record, which has
  // already been looked at by then.
  for (int i = static_cast<int>(pairs.records.size()) - 1; i >= 0; --i) {
    const PairRecord& rec = pairs.records[static_cast<size_t>(i)];
    if (rec.stamp == stamp) continue;
    if (listens(rec.a, rec.b, rec.trigger)) events.push_back(makeEvent(PhysEvent::Exit, rec));
    pairs.removeAt(i);
  }
}

// Ends a shape's pairs outside the scan. The exits are built here, while the slots can still be
// read, and wait in pendingExits for dispatch() or flushExits().
void PhysicsWorld::Impl::dropPairsOf(int slot) {
  for (int i = static_cast<int>(pairs.records.size()) - 1; i >= 0; --i) {
    const PairRecord& rec = pairs.records[static_cast<size_t>(i)];
    if (rec.a != slot && rec.b != slot) continue;
    uint32_t bit = rec.trigger ? kHookTrigger : kHookContact;
    if ((listeners(rec.a) | listeners(rec.b)) & bit)
      pendingExits.push_back(makeEvent(PhysEvent::Exit, rec));
    pairs.removeAt(i);
  }
}

// With `only` given, delivers the waiting exits that involve that collider. With null, it takes
// those where a side is gone or marked for destruction; if a collider is already gone, deliver()
// returns without a call and the exit is just dropped.
void PhysicsWorld::Impl::flushExits(const Collider* only) {
  // One at a time: a callback may queue more, and those are looked at too.
  for (size_t i = 0; i < pendingExits.size();) {
    const PhysEvent& e = pendingExits[i];
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    bool now =
        only ? (a == only || b == only)
             : (!a || !b || a->gameObject().destroyMarked() || b->gameObject().destroyMarked());
    if (!now) {
      ++i;
      continue;
    }
    // Copied and erased before delivery, because a callback may add to pendingExits and move its
    // elements. The index stays, as the next exit slides into this place.
    PhysEvent ev = e;
    pendingExits.erase(pendingExits.begin() + static_cast<long>(i));
    deliver(ev);
  }
}

void PhysicsWorld::Impl::dispatch() {
  dispatching = true;
  // Exits raised by these callbacks wait for the next step.
  exitsNow.swap(pendingExits);
  // Triggers go first, then contacts. In each round the exits that were waiting come before the
  // events of this step's scan.
  for (int phase = 0; phase < 2; ++phase) {
    bool triggers = phase == 0;
    for (size_t i = 0; i < exitsNow.size(); ++i)
      if (exitsNow[i].trigger == triggers) deliver(exitsNow[i]);
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].trigger == triggers) deliver(events[i]);
  }
  exitsNow.clear();
  dispatching = false;
}

namespace {

template <class F>
void callListeners(GameObject& own, GameObject* bodyObject, uint32_t bit, F&& f) {
  auto run = [&](GameObject& o) {
    const auto& comps = o.components();
    // Fixing the count leaves out components that a callback adds, and the second test in the loop
    // covers a list that shrinks.
    const size_t n = comps.size();
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (c->type() && (c->type()->hooks & bit)) f(*c);
    }
  };
  if (!own.destroyMarked()) run(own);
  if (bodyObject && bodyObject != &own && !bodyObject->destroyMarked()) run(*bodyObject);
}

// Events are stored from A's point of view. For B the velocity and normals change sign, so (0, -3,
// 0) reads as (0, 3, 0), and the points are taken from A's surface, since each side is told about
// the other's.
void fillContact(Contact& c, const PhysEvent& e, bool forA, Collider& self, Collider& other) {
  c.thisCollider = &self;
  c.otherCollider = &other;
  c.otherObject = &other.gameObject();
  c.otherRigidbody = forA ? e.bodyB.get() : e.bodyA.get();
  c.relativeVelocity = forA ? e.relativeVelocity : -e.relativeVelocity;
  c.pointCount = e.pointCount;
  for (int i = 0; i < e.pointCount; ++i) {
    const PhysEvent::Point& p = e.points[i];
    c.points[i].point = forA ? p.onB : p.onA;
    c.points[i].normal = forA ? p.normalOnB : -p.normalOnB;
    c.points[i].separation = p.distance;
  }
}

}  // namespace

// Calls A's listeners first, then B's. Enter and Stay are dropped once either object is marked for
// destruction, while an exit still goes to whichever side can hear it.
void PhysicsWorld::Impl::deliver(const PhysEvent& e) {
  Collider* a = e.a.get();
  Collider* b = e.b.get();
  if (!a || !b) return;
  GameObject& oa = a->gameObject();
  GameObject& ob = b->gameObject();
  if (e.kind != PhysEvent::Exit && (oa.destroyMarked() || ob.destroyMarked())) return;
  for (int side = 0; side < 2; ++side) {
    bool forA = side == 0;
    GameObject& self = forA ? oa : ob;
    GameObject* bodyObject = forA ? e.bodyObjectA.get() : e.bodyObjectB.get();
    // Checked again for the second side: the first one's callbacks may have
    // destroyed it. A shape's object on its way out hears nothing more, but
    // the body it belonged to still hears the exit.
    if (self.destroyMarked() && (!bodyObject || bodyObject == &self || bodyObject->destroyMarked()))
      continue;
    if (e.kind != PhysEvent::Exit && (oa.destroyMarked() || ob.destroyMarked())) return;
    Collider& mine = forA ? *a : *b;
    Collider& other = forA ? *b : *a;
    // The listeners this scan found, while the shape is still in the slot it
    // had; otherwise (a shape that has left since) a walk over the
    // components. A component added by a callback hears from the next step.
    int slot = forA ? e.slotA : e.slotB;
    uint32_t id = forA ? e.idA : e.idB;
    auto inSlot = [&]() -> const ColliderSlot* {
      if (slot < 0) return nullptr;
      const ColliderSlot& c = colliders[static_cast<size_t>(slot)];
      // A slot can be reused by another shape, so both the collider and its id must match before
      // its listener list is used.
      return c.collider == &mine && c.id == id ? &c : nullptr;
    };
    const ColliderSlot* cs = inSlot();
    bool cached = cs && cs->listenStamp == stamp;
    auto each = [&](uint32_t bit, auto&& f) {
      if (!cached) {
        callListeners(self, bodyObject, bit, f);
        return;
      }
      // Looked up again for each listener: a callback may add shapes, and
      // the records move.
      for (size_t i = 0;; ++i) {
        const ColliderSlot* c = inSlot();
        if (!c || i >= c->listenList.size()) break;
        // Taken by value, since the list may move during the callback. The handle is looked up
        // before the pointer is followed, because an earlier callback may have destroyed the
        // component.
        ColliderSlot::Listener l = c->listenList[i];
        if (!(l.hooks & bit) || !Object::lookup(l.handle)) continue;
        if (l.component->gameObject().destroyMarked()) continue;
        f(*l.component);
      }
    };
    if (e.trigger) {
      each(kHookTrigger, [&](Component& c) {
        if (e.kind == PhysEvent::Enter)
          c.onTriggerEnter(other);
        else if (e.kind == PhysEvent::Stay)
          c.onTriggerStay(other);
        else
          c.onTriggerExit(other);
      });
    } else {
      // Filled once for each side and shared by that side's listeners. It sits on the stack, so a
      // callback must copy whatever it wants to keep.
      Contact contact;
      fillContact(contact, e, forA, mine, other);
      each(kHookContact, [&](Component& c) {
        if (e.kind == PhysEvent::Enter)
          c.onContactEnter(contact);
        else if (e.kind == PhysEvent::Stay)
          c.onContactStay(contact);
        else
          c.onContactExit(contact);
      });
    }
  }
}

}  // namespace tw
