/*
 * Keeps a number within a range and shows it through the anchors of a fill and a handle. A pointer
 * position becomes a fraction of the track, then a value. A change on a live slider is clamped and
 * stored, then drawn, and listeners hear of it last, so they find the visuals up to date. Before
 * that, values are stored as given and onCreate() clamps and draws them.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace tw {
namespace {

float& slot(Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}
float at(Vec2 v, int axis) {
  return axis == 0 ? v.x : v.y;
}

float clampRange(float v, float lo, float hi) {
  // A range set upside down (maximum below minimum) clamps to the maximum.
  return v > hi ? hi : (v < lo ? lo : v);
}

}  // namespace

int Slider::axis() const {
  return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
}

bool Slider::reversed() const {
  return direction == Direction::RightToLeft || direction == Direction::TopToBottom;
}

float Slider::clampValue(float v) const {
  v = clampRange(v, minValue_, maxValue_);
  if (wholeNumbers_) {
    // Halves round to the even neighbour, so 2.5 gives 2. In a range of 0.2 to 0.8, 0.6 rounds to
    // 1 and the second clamp brings it back to 0.8.
    v = static_cast<float>(mathf::roundHalfEven(v));
    // A range with no whole number inside keeps the value on its bound.
    v = clampRange(v, minValue_, maxValue_);
  }
  return v;
}

void Slider::onCreate() {
  value_ = clampValue(value_);
  updateVisuals();
}

void Slider::set(float v, bool notify) {
  if (std::isnan(v)) return;
  if (!isLiveElement(*this)) {
    // Not clamped here, as the bounds may still change while the object is data.
    value_ = v;
    return;
  }
  float nv = clampValue(v);
  if (nv == value()) return;
  value_ = nv;
  updateVisuals();
  if (notify) onValueChanged.invoke(this, value_);
}

float Slider::normalizedValue() const {
  if (maxValue_ == minValue_) return 0;
  return mathf::inverseLerp(minValue_, maxValue_, value_);
}

void Slider::setNormalizedValue(float n) {
  if (std::isnan(n)) return;
  setValue(minValue_ + (maxValue_ - minValue_) * mathf::clamp01(n));
}

// Callers read `before` ahead of changing the setting. The visuals are redone even when the value
// stays, since its fraction moves: 5 is half of 0 to 10 but a quarter of 0 to 20.
void Slider::rangeChanged(float before) {
  if (!isLiveElement(*this)) return;
  value_ = clampValue(value_);
  updateVisuals();
  if (value_ != before) onValueChanged.invoke(this, value_);
}

void Slider::setMinValue(float v) {
  if (std::isnan(v) || v == minValue_) return;
  float before = value();
  minValue_ = v;
  rangeChanged(before);
}

void Slider::setMaxValue(float v) {
  if (std::isnan(v) || v == maxValue_) return;
  float before = value();
  maxValue_ = v;
  rangeChanged(before);
}

void Slider::setWholeNumbers(bool on) {
  if (on == wholeNumbers_) return;
  float before = value();
  wholeNumbers_ = on;
  rangeChanged(before);
}

void Slider::updateVisuals() {
  float n = normalizedValue();
  // Anchors count from the left or bottom, so reversed directions mirror the fraction. Right to
  // left at 0.25 gives 0.75: the fill spans 0.75 to 1 and the handle sits at 0.75.
  float along = reversed() ? 1 - n : n;
  int ax = axis();
  if (RectTransform* fill = fillRect.get()) {
    Vec2 lo{0, 0}, hi{1, 1};
    auto* img = fill->gameObject().getComponent<Image>();
    if (img && img->imageType == Image::Type::Filled) {
      // A filled image takes the unmirrored fraction and keeps its full rectangle; its own fill
      // settings give the direction.
      img->setFillAmount(n);
    } else if (reversed()) {
      slot(lo, ax) = along;
    } else {
      slot(hi, ax) = along;
    }
    // Setting anchors repositions the whole subtree, so it is skipped when nothing moved.
    if (fill->anchorMin() != lo || fill->anchorMax() != hi) fill->setAnchors(lo, hi);
  }
  if (RectTransform* handle = handleRect.get()) {
    Vec2 lo{0, 0}, hi{1, 1};
    slot(lo, ax) = along;
    slot(hi, ax) = along;
    if (handle->anchorMin() != lo || handle->anchorMax() != hi) handle->setAnchors(lo, hi);
  }
}

void Slider::setFromPointer(const PointerEvent& e) {
  if (!isInteractable()) return;
  // The handle moves within its parent's rectangle, the fill within its own
  // area; without either the slider's own rectangle is the track.
  RectTransform* track = nullptr;
  Ref<RectTransform> parts[2] = {handleRect, fillRect};
  for (auto& p : parts) {
    if (RectTransform* rt = p.get(); rt && rt->transform().parent()) {
      track = rt->transform().parent()->gameObject().getComponent<RectTransform>();
      if (track) break;
    }
  }
  if (!track) track = gameObject().getComponent<RectTransform>();
  if (!track) return;
  // Clamping pins the value to an end when a drag leaves the track.
  float f = mathf::clamp01(at(track->fractionAt(e.position), axis()));
  setNormalizedValue(reversed() ? 1 - f : f);
}

void Slider::onPointerDown(PointerEvent& e) {
  Selectable::onPointerDown(e);
  setFromPointer(e);
}

void Slider::onDrag(PointerEvent& e) {
  setFromPointer(e);
}

}  // namespace tw
