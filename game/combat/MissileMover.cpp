/*
 * Launches a missile and carries out its one strike. The first contact hurts or sets off the
 * object hit, by its tag, then shows the impact, pushes the bodies nearby and removes the missile.
 * Traffic cars are not destroyed: they are marked as crashed and moved far away. A missile that
 * hits nothing goes when its lifetime ends.
 */
#include "game/combat/MissileMover.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/standard/TrafficCar.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/Barrels.h"
#include "game/combat/CarDamage.h"
#include "game/combat/EnableExpolosion.h"
#include "game/combat/Targets.h"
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
  // Has to come before blastPush, because it moves a crashed traffic car out of the blast's reach.
  strike(other);
  if (collisionEffect) {
    // A contact without points falls back to the missile's own position.
    Vec3 at = contact.pointCount > 0 ? contact.points[0].point : transform().position();
    spawnFor(engine(), collisionEffect, at, transform().rotation(), 2);
  }
  blastPush();
  engine().destroy(&gameObject());
}

// Takes the first tag that matches. Barrels, sharks and civilians get no damage amount, so
// `damage` does not matter to them. The last two tags are compiled in just for the variant that is
// not game one.
template <class V>
void MissileMoverT<V>::strike(GameObject& other) {
  if (other.compareTag("Enemy")) {
    if (auto* c = other.template getComponent<EnemyShooterT<V>>()) c->ReduceEnemyHealth(damage);
  } else if (other.compareTag("Player")) {
    GameManagerT<V>::instance.with("GameManager.instance.ReducePlayerHealth",
                                   [this](auto& gm) { gm.ReducePlayerHealth(damage); });
  } else if (other.compareTag("car")) {
    if (auto* c = other.template getComponent<CarDamageT<V>>()) c->ReduceCarHealth(damage);
  } else if (other.compareTag("AIDragon")) {
    if (auto* c = other.template getComponent<DragonHealthT<V>>()) c->GetDamage(damage);
  } else if (other.compareTag("barrels")) {
    if (auto* c = other.template getComponent<BarrelsT<V>>()) c->Destroy();
  } else if (other.compareTag("EvilShark")) {
    if (auto* c = other.template getComponent<EnemySharkT<V>>()) c->GetDamage();
  } else if (other.compareTag("TrafficCar")) {
    Log::info("came here to start coroutine ");
    crashTraffic(other, true);
  } else if constexpr (!isGameOne<V>) {
    if (other.compareTag("civilian")) {
      if (auto* c = other.template getComponent<CiviliansAIT<V>>()) c->GetDamage();
    } else if (other.compareTag("Traffic")) {
      crashTraffic(other, false);
    }
  }
}

template <class V>
void MissileMoverT<V>::crashTraffic(GameObject& hit, bool blastBelow) {
  auto* blast = blastBelow ? hit.template getComponentInChildren<EnableExpolosionT<V>>()
                           : hit.template getComponent<EnableExpolosionT<V>>();
  // Comes before the car is moved, so the explosion shows where the hit was; it also shows when no
  // TrafficCar is found.
  if (blast) blast->EnableBlast();
  // The car component sits on the car's root; a hit on one of its parts
  // finds it above.
  TrafficCar* car = hit.getComponentInParent<TrafficCar>();
  if (!car) {
    Log::error(hit.path() + ": traffic car without a TrafficCar on it or above it; it stays");
    return;
  }
  car->crashed = true;
  startRoutine(DestroyTraffic(&car->gameObject()));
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
