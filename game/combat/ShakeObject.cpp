#include "game/combat/ShakeObject.h"

#include "engine/render/Camera.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void ShakeObjectT<V>::onUpdate() {
  if constexpr (isGameOne<V>) {
    Camera* cam = gameObject().template getComponent<Camera>();
    if (shakeTimer < 0) {
      if (cam) cam->shakeOffset = {};
      return;
    }
    Vec2 r = engine().random().insideUnitCircle() * shakeAmount;
    Vec3 p = transform().position();
    transform().setPosition({p.x + r.x, p.y + r.y, p.z});
    // A camera behaviour that places the camera after this frame's hooks
    // (the follow camera) wipes that offset out before the frame is drawn;
    // the view keeps this frame's offset, across the view so that it shows
    // whichever way the camera looks.
    if (cam) cam->shakeOffset = transform().right() * r.x + transform().up() * r.y;
    shakeTimer -= engine().time().deltaTime();
  }
}

template <class V>
void ShakeObjectT<V>::onDisable() {
  if (Camera* cam = gameObject().template getComponent<Camera>()) cam->shakeOffset = {};
}

template class ShakeObjectT<Qen>;
template class ShakeObjectT<Zyr>;

}  // namespace tw::game
