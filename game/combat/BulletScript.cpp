/*
 * Turns particle hit reports into damage. The tag of the object hit picks the branch, and the
 * component found on it takes the damage; the player's goes through the game manager instead.
 * Soldiers and cars are hurt by each report, while the player and the dragon each have a flag that
 * spaces their hits. The impact effect comes last, whatever the tag was.
 */
#include "game/combat/BulletScript.h"

#include "engine/audio/AudioSource.h"

#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/CarDamage.h"
#include "game/combat/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void BulletScriptT<V>::onStart() {
  setUp();
}

// Called by onStart or by an earlier first hit. After such a hit onStart runs it once more, so its
// steps must bear repeating.
template <class V>
void BulletScriptT<V>::setUp() {
  ready = true;
  part = gameObject().template getComponent<ParticleSystem>();
  collisionEvents.reserve(64);
}

template <class V>
void BulletScriptT<V>::onParticleHit(GameObject& other) {
  // Hit reports reach a gun that has not had its first frame yet as well.
  if (!ready) setUp();
  collisionEvents.clear();
  if (ParticleSystem* p = part.get()) p->getCollisionEvents(other, collisionEvents);
  if (other.compareTag("Enemy")) {
    if (auto* soldier = other.template getComponent<EnemyShooterT<V>>()) {
      soldier->ReduceEnemyHealth(damage);
    } else if (auto* car = other.template getComponent<CarDamageT<V>>()) {
      car->ReduceCarHealth(damage);
    }
  } else if (other.compareTag("car")) {
    if (auto* car = other.template getComponent<CarDamageT<V>>()) car->ReduceCarHealth(damage);
  } else if (other.compareTag("Player")) {
    // One burst can report many times, so the flag lets one hit through per half second: reports
    // at 0, 0.2 and 0.6 s hurt the player twice.
    if (!once) {
      once = true;
      Log::info("coming to attack player");
      GameManagerT<V>::instance.with("GameManager.instance.ReducePlayerHealth",
                                     [this](auto& gm) { gm.ReducePlayerHealth(damage); });
      callLater("DelayDamage", 0.5);
    }
  } else if (other.compareTag("AIDragon")) {
    // A gun marked isDragon does not hurt this target. The others take a fixed 20, not `damage`,
    // spaced by a flag of its own.
    if (!once1 && !isDragon) {
      once1 = true;
      if (auto* dragon = other.template getComponent<DragonHealthT<V>>()) dragon->GetDamage(20);
      callLater("DelayDamage1", 0.5);
    }
  }
  // With no collision points the effect stays where it was, though the damage above has been
  // dealt.
  if (ParticleSystem* fx = hitEffect.get(); fx && !collisionEvents.empty()) {
    fx->transform().setPosition(collisionEvents.front().intersection);
    fx->play();
    // An impact sound on the effect's object plays where the hit is.
    if (auto* sound = fx->gameObject().template getComponent<AudioSource>();
        sound && sound->isActiveAndEnabled())
      sound->play();
  }
}

template class BulletScriptT<Qen>;
template class BulletScriptT<Zyr>;

}  // namespace tw::game
