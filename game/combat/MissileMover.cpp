#include "game/combat/MissileMover.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

void launchProjectile(Component& self, int lifetime, float speed) {
  Engine& e = Engine::current();
  // Scheduled before the body is looked up, so a projectile that cannot be launched is removed
  // too.
  e.destroy(&self.gameObject(), lifetime);
  if (auto* body = self.gameObject().getComponent<Rigidbody>()) {
    // An impulse is divided by the mass: a speed of 100 gives a body of mass 2 only 50 units per
    // second.
    body->addForce(self.transform().forward() * speed, ForceMode::Impulse);
  } else {
    Log::error(self.gameObject().name() + ": projectile has no physics body to launch");
  }
}

template <class V>
void MissileMoverT<V>::onCreate() {
  reached.reserve(32);
  launchProjectile(*this, Lifetime, Speed);
}

template <class V>
void MissileMoverT<V>::onContactEnter(const Contact& contact) {
  // One missile strikes once, even when it touches two things in one step.
  if (leaving(*this) || !contact.otherObject) return;
  GameObject& other = *contact.otherObject;
  Log::info("name of other gameobject " + other.name());
  strikeTarget<V>(other, Strike{Weapon::Missile, damage, *this});
  if (collisionEffect) {
    Vec3 at = contact.pointCount > 0 ? contact.points[0].point : transform().position();
    spawnFor(engine(), collisionEffect, at, transform().rotation(), 2);
  }
  blastPush();
  engine().destroy(&gameObject());
}

template <class V>
void MissileMoverT<V>::removeTraffic(GameObject&, GameObject& car) {
  startRoutine(DestroyTraffic(&car));
}

// All the work stands before the wait. Steps added after it would rely on a missile that
// onContactEnter has already asked to be destroyed.
template <class V>
Routine MissileMoverT<V>::DestroyTraffic(GameObject* obj) {
  Log::info("came here to for coroutine in run ");
  if (obj) {
    const Vec3 away{5000, 5000, 5000};
    // Through the body, so that this step's blast no longer finds the car.
    if (auto* body = obj->getComponent<Rigidbody>()) body->teleport(away);
    obj->transform().setPosition(away);
  }
  co_await WaitSeconds{0};
}

// Pushes what lies within 4 units, the same radius for the search and the force. Colliders without
// a body on their own object are passed over.
template <class V>
void MissileMoverT<V>::blastPush() {
  Vec3 c = transform().position();
  physicsWorld().overlapSphere(c, 4, reached);
  for (Collider* s : reached) {
    auto* body = s->gameObject().getComponent<Rigidbody>();
    if (!body) continue;
    // A kinematic body ignores forces, so it is released before the push, and it stays released
    // afterwards.
    body->setIsKinematic(false);
    body->addExplosionForce(250, c, 4, 3, ForceMode::Force);
  }
}

template class MissileMoverT<Qen>;
template class MissileMoverT<Zyr>;

}  // namespace tw::game
