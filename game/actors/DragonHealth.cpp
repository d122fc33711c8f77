#include "game/actors/DragonHealth.h"

#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void DragonHealthT<V>::GetDamage(float damage) {
  if (!isDead) flashHit(gameObject());
  health -= damage;
  if (Image* bar = healthbar.get()) {
    // The fill is a fraction: a hit of 25 lowers it by 0.25.
    bar->setFillAmount(bar->fillAmount() - damage / 100);
  } else if (!warnedBar) {
    warnedBar = true;
    Log::error(gameObject().path() + ": dragon has no health bar to show its health");
  }
  if (health <= 0 && !isDead && !leaving(*this)) {
    // Set before the payout, so another hit before the removal can't pay or report again.
    isDead = true;
    payScore<V>(engine(), 100, transform().position());
    hideMapIcon(gameObject(), false);
    engine().destroy(&gameObject());
    reportTargetGone<V>();
  }
}

template <class V>
void DragonHealthT<V>::DisableText() {
  showObject(ShowupText, false);
}

template class DragonHealthT<Qen>;
template class DragonHealthT<Zyr>;

}  // namespace tw::game
