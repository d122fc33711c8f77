#include "game/camera/RotateCam.h"

#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void RotateCamT<V>::onStart() {
  StartRotation();
}

template <class V>
void RotateCamT<V>::StartRotation() {
  gameObject().setActive(true);
  if (GameObject* at = camPosition.get())
    transform().setPositionAndRotation(at->transform().position(), at->transform().rotation());
  forward = false;
  // Calls pending from an earlier swing still fire at their own times.
  callLater("ChangeDir", kTurnAfter);
  callLater("Disable", kHideAfter);
}

template <class V>
void RotateCamT<V>::ChangeDir() {
  forward = true;
}

template <class V>
void RotateCamT<V>::Disable() {
  gameObject().setActive(false);
}

template <class V>
void RotateCamT<V>::onUpdate() {
  GameObject* t = target.get();
  if (!t) return;
  Transform& self = transform();
  Vec3 centre = t->transform().position();
  self.lookAt(centre);
  self.rotateAround(centre, forward ? Vec3::up() : Vec3::down(),
                    kDegreesPerSecond * engine().time().deltaTime());
}

template class RotateCamT<Qen>;
template class RotateCamT<Zyr>;

}  // namespace tw::game
