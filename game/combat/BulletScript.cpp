#include "game/combat/BulletScript.h"

#include "engine/audio/AudioSource.h"

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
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
  strikeTarget<V>(other, Strike{Weapon::Bullet, damage, *this});
  if (ParticleSystem* fx = hitEffect.get(); fx && !collisionEvents.empty()) {
    fx->transform().setPosition(collisionEvents.front().intersection);
    fx->play();
    // An impact sound on the effect's object plays where the hit is.
    if (auto* sound = fx->gameObject().template getComponent<AudioSource>();
        sound && sound->isActiveAndEnabled())
      sound->play();
  }
}

// One emitter hurts the player at most once per 0.5 s, and a dragon too.
template <class V>
bool BulletScriptT<V>::mayHurtPlayer() {
  if (once) return false;
  once = true;
  Log::info("coming to attack player");
  callLater("DelayDamage", 0.5);
  return true;
}

template <class V>
bool BulletScriptT<V>::mayHurtDragon() {
  if (once1 || isDragon) return false;
  once1 = true;
  callLater("DelayDamage1", 0.5);
  return true;
}

template class BulletScriptT<Qen>;
template class BulletScriptT<Zyr>;

}  // namespace tw::game
