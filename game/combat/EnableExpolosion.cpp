#include "game/combat/EnableExpolosion.h"

#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void EnableExpolosionT<V>::EnableBlast() {
  if (!Explosion) {
    Log::error(gameObject().name() + ": EnableExpolosion has no Explosion to spawn");
    return;
  }
  spawnFor(engine(), Explosion, transform().position(), transform().rotation(), 1.5);
}

template class EnableExpolosionT<Qen>;
template class EnableExpolosionT<Zyr>;

}  // namespace tw::game
