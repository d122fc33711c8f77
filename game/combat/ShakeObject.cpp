#include "game/combat/ShakeObject.h"

#include "engine/core/Engine.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void ShakeObjectT<V>::onUpdate() {
  if constexpr (isGameOne<V>) {
    if (shakeTimer < 0) return;
    Vec2 r = engine().random().insideUnitCircle() * shakeAmount;
    Vec3 p = transform().position();
    transform().setPosition({p.x + r.x, p.y + r.y, p.z});
    shakeTimer -= engine().time().deltaTime();
  }
}

template class ShakeObjectT<Qen>;
template class ShakeObjectT<Zyr>;

}  // namespace tw::game
