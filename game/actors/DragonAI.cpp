#include "game/actors/DragonAI.h"

#include "engine/runtime/Engine.h"
#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void DragonAIT<V>::onStart() {
  anim = gameObject().template getComponent<Animator>();
}

template <class V>
void DragonAIT<V>::onUpdate() {
  Transform* who = target.get();
  if (!who) {
    // The player is removed after its death: the dragon holds where it is.
    if (!warnedGone) {
      warnedGone = true;
      Log::info(gameObject().path() + ": dragon has no target; it holds still");
    }
    return;
  }
  if (!who->gameObject().activeInHierarchy()) return;
  Transform& self = transform();
  float d = Vec3::distance(self.position(), who->position());
  if (!isInRange) {
    // Waking takes up this update, so the chase begins with the next one. Nothing here clears
    // isInRange, so a target that gets beyond 20 again is still followed.
    if (d < 20) isInRange = true;
    return;
  }
  self.lookAt(who->position());
  Animator* a = anim.get();
  if (d > 9) {
    // Moves along z at 2 units per second, which relies on lookAt having turned the dragon first.
    self.translate(Vec3{0, 0, 2 * engine().time().deltaTime()});
    if (a) a->setTrigger("fly");
  } else if (a) {
    a->setTrigger("attack");
  }
}

template <class V>
void DragonAIT<V>::EnableFire() {
  showObject(DragonFire, true);
}

template <class V>
void DragonAIT<V>::DisableFire() {
  showObject(DragonFire, false);
}

template class DragonAIT<Qen>;
template class DragonAIT<Zyr>;

}  // namespace tw::game
