#include "game/actors/DragonWithBazooka.h"

#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void DragonWithBazookaT<V>::FireMissile() {
  GameObject* t = bazooka.get();
  if (!t) {
    Log::error(gameObject().path() + ": dragon has no bazooka missile to fire");
    return;
  }
  for (auto& m : muzzle)
    if (Transform* at = m.get()) engine().spawn(t, at->position(), at->rotation());
}

template class DragonWithBazookaT<Qen>;
template class DragonWithBazookaT<Zyr>;

}  // namespace tw::game
