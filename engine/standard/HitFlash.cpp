#include "engine/standard/HitFlash.h"

#include <algorithm>

#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

void HitFlash::collect() {
  if (collected_) return;
  collected_ = true;
  // Hidden parts too: a part shown later flashes with the rest.
  for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>(true))
    renderers_.emplace_back(r);
}

void HitFlash::onStart() {
  collect();
}

void HitFlash::light(float alpha) {
  const Color c{color.r, color.g, color.b, alpha};
  for (const Ref<MeshRenderer>& r : renderers_)
    if (MeshRenderer* m = r.get()) m->flash = alpha > 0 ? c : Color::clear();
}

void HitFlash::Flash() {
  collect();
  if (duration <= 0 || strength <= 0) return;
  left_ = duration;
  light(strength);
}

void HitFlash::onUpdate() {
  if (left_ <= 0) return;
  left_ -= engine().time().deltaTime();
  // With the defaults, 0.06 s left gives 0.75 * 0.5 = 0.375.
  light(left_ > 0 ? strength * std::min(1.0f, left_ / duration) : 0);
}

void HitFlash::onDisable() {
  // Updates stop while disabled, so a running flash is cleared here or it would stay lit.
  if (left_ <= 0) return;
  left_ = 0;
  light(0);
}

}  // namespace tw
