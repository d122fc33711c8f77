#include "engine/standard/FloatingBar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Screen.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/WallBetween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace tw {

float FloatingBar::fraction() const {
  if (const Slider* s = slider.get()) return mathf::clamp(s->normalizedValue(), 0.0f, 1.0f);
  if (const Image* i = fill.get()) return i->fillAmount();
  return 1;
}

void FloatingBar::onStart() {
  // Saved once, because onLateUpdate overwrites the local scale; reading it again later would feed
  // the clamped size back in.
  baseScale_ = std::fabs(transform().localScale().x);
  if (baseScale_ <= 0) baseScale_ = 0.01f;
}

void FloatingBar::show(Canvas* canvas, bool on) {
  shown_ = on;
  if (canvas && canvas->enabled() != on) canvas->setEnabled(on);
}

bool FloatingBar::behindWall(Vec3 eye) const {
  // The target is what the bar hangs over: its shapes never hide it.
  return wallBetween(engine(), eye, transform().position(), static_cast<uint32_t>(wallLayers),
                     transform().parent());
}

void FloatingBar::onLateUpdate() {
  Canvas* canvas = gameObject().getComponent<Canvas>();
  const float f = fraction();
  const Camera* cam = Camera::main();
  if (!cam || f <= 0 || (hideWhenFull && f >= 0.9999f)) {
    show(canvas, false);
    return;
  }
  Transform& self = transform();
  const Transform& view = cam->transform();
  const float depth = Vec3::dot(self.position() - cam->eye(), view.forward());
  // With a positive near plane this also keeps depth above zero for the perspective division
  // below.
  if (depth <= cam->nearClipPlane || depth > maxDistance ||
      (hideBehindWalls && behindWall(cam->eye()))) {
    show(canvas, false);
    return;
  }
  // Facing the camera: the bar's right is the screen's right.
  self.setRotation(view.rotation());
  auto* rt = gameObject().getComponent<RectTransform>();
  const float width = rt ? rt->rect().size.x : 0;
  const float screenH = static_cast<float>(std::max(1, Screen::height()));
  if (width > 0) {
    // Screen pixels per world unit at the bar's depth.
    float perUnit =
        cam->orthographic
            ? screenH / (2 * std::max(cam->orthographicSize, 1e-3f))
            : screenH /
                  (2 * depth *
                   std::tan(mathf::clamp(cam->fieldOfView, 1.0f, 179.0f) * 0.5f * mathf::kDeg2Rad));
    const Transform* parent = self.parent();
    const float parentScale = parent ? std::max(std::fabs(parent->lossyScale().x), 1e-6f) : 1.0f;
    const float natural = width * baseScale_ * parentScale * perUnit;
    // On a 1000 px high screen with 86.6 px per unit, width 100 and base scale 0.01 give 86.6 px,
    // raised to the 100 px minimum. The inner max keeps the range in order when the maximum is set
    // below the minimum.
    const float px = mathf::clamp(natural, minScreenWidth * screenH,
                                  std::max(minScreenWidth, maxScreenWidth) * screenH);
    // The parent's scale is divided out because the local scale is multiplied by it again.
    const float s = px / (perUnit * width) / parentScale;
    self.setLocalScale({s, s, s});
  }
  show(canvas, true);
}

}  // namespace tw
