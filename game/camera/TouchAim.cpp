#include "game/camera/TouchAim.h"

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/core/Variant.h"

namespace tw::game {

namespace {
// Euler angles read back in [0, 360); a tilt reads best as −180 to 180.
float signedAngle(float a) {
  return a > 180 ? a - 360 : a;
}
}  // namespace

template <class V>
void TouchAimT<V>::onStart() {
  engine().platform().setTargetFrameRate(kTargetFrameRate);
  if (GameObject* h = objectToRotateH.get()) orbitX = h->transform().localEulerAngles().y;
  // A tilt below level reads back as 340 and so on; taken as read it would
  // jump to the upper limit at the first drag.
  if (GameObject* v = objectToRotateV.get())
    orbitY = signedAngle(v->transform().localEulerAngles().x);
}

template <class V>
void TouchAimT<V>::OnDrag(const PointerEvent* data) {
  if (!data) return;
  if (!std::isfinite(data->delta.x) || !std::isfinite(data->delta.y)) return;
  orbitX += data->delta.x * smoothing;
  orbitY -= data->delta.y * smoothing;
  orbitY = mathf::clamp(orbitY, minOrbitY, maxOrbitY);
  if (GameObject* h = objectToRotateH.get()) h->transform().setRotation(Quat::euler(0, orbitX, 0));
  if (GameObject* v = objectToRotateV.get()) {
    Vec3 e = v->transform().eulerAngles();
    v->transform().setEulerAngles({orbitY, e.y, e.z});
  }
}

template class TouchAimT<Qen>;
template class TouchAimT<Zyr>;

}  // namespace tw::game
