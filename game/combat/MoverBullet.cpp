#include "game/combat/MoverBullet.h"

#include "engine/physics/Collider.h"
#include "game/actors/Targets.h"
#include "game/combat/MissileMover.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void MoverBulletT<V>::onCreate() {
  launchProjectile(*this, Lifetime, Speed);
}

template <class V>
void MoverBulletT<V>::onTriggerEnter(Collider& other) {
  // A second trigger entered after the bullet was marked for removal must not hurt the player
  // again.
  if (leaving(*this)) return;
  if (other.gameObject().compareTag("Player")) {
    GameManagerT<V>::instance.with("GameManager.instance.ReducePlayerHealth",
                                   [this](auto& gm) { gm.ReducePlayerHealth(damage); });
  }
  engine().destroy(&gameObject());
}

template class MoverBulletT<Qen>;
template class MoverBulletT<Zyr>;

}  // namespace tw::game
