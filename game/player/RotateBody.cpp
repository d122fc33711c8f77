#include "game/player/RotateBody.h"

#include "engine/runtime/Engine.h"
#include "engine/scene/Transform.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void RotateBodyT<V>::onUpdate() {
  transform().rotate(Vec3::up(), kDegreesPerSecond * engine().time().deltaTime(), Space::Self);
}

template class RotateBodyT<Qen>;
template class RotateBodyT<Zyr>;

}  // namespace tw::game
