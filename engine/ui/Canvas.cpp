#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Screen.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace tw {

Canvas* canvasOf(const GameObject& object) {
  return object.getComponentInParent<Canvas>();
}

bool Canvas::isRootCanvas() const {
  Transform* p = transform().parent();
  return !p || !p->gameObject().getComponentInParent<Canvas>();
}

float Canvas::effectiveScale() const {
  if (referenceResolution.x > 0 && referenceResolution.y > 0 && expandTurned) {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    Vec2 ref = referenceResolution;
    if ((w < h) != (ref.x < ref.y)) std::swap(ref.x, ref.y);
    return std::min(w / ref.x, h / ref.y);
  }
  if (referenceResolution.x > 0 && referenceResolution.y > 0) {
    // Blending in log space keeps a screen twice as wide and half as tall at
    // a match of 0.5 at scale 1.
    float w = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
    float h = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
    return std::exp2(mathf::lerp(w, h, matchWidthOrHeight));
  }
  return scaleFactor > 0 ? scaleFactor : 1.0f;
}

RectTransform& Canvas::rectTransform() {
  if (auto* rt = gameObject().getComponent<RectTransform>()) return *rt;
  // Added with an empty rectangle, the one its children were placed against
  // while it had none; laying it out then keeps them on their anchors.
  auto* rt = gameObject().addComponent<RectTransform>();
  rt->setLayoutData({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0});
  return *rt;
}

namespace {
std::vector<Ref<Canvas>>& liveCanvases() {
  static std::vector<Ref<Canvas>> v;
  return v;
}
}  // namespace

void Canvas::onEnable() {
  liveCanvases().push_back(this);
  refreshLayout();
}

void Canvas::onDisable() {
  std::erase_if(liveCanvases(), [this](const Ref<Canvas>& c) { return !c || c.get() == this; });
}

const std::vector<Ref<Canvas>>& Canvas::all() {
  return liveCanvases();
}

void Canvas::onCreate() {
  rectTransform();
  refreshLayout();
}

void Canvas::refreshLayout() {
  if (!isScreenSpace() || !isRootCanvas()) return;
  float s = effectiveScale();
  int w = Screen::width(), h = Screen::height();
  RectTransform& rt = rectTransform();
  rt.setPivot({0.5f, 0.5f});
  rt.setSizeDelta({static_cast<float>(w) / s, static_cast<float>(h) / s});
  transform().setPositionAndRotation({w * 0.5f, h * 0.5f, 0}, Quat::identity());
  transform().setLocalScale({s, s, s});
  laidWidth_ = w;
  laidHeight_ = h;
  laidScale_ = s;
}

void Canvas::onLateUpdate() {
  if (!isScreenSpace()) return;
  if (laidWidth_ != Screen::width() || laidHeight_ != Screen::height() ||
      laidScale_ != effectiveScale())
    refreshLayout();
}

}  // namespace tw
