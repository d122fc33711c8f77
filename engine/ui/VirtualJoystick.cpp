#include "engine/ui/VirtualJoystick.h"

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace tw {

void VirtualJoystick::takeRest() {
  if (auto* rt = gameObject().getComponent<RectTransform>()) {
    restAnchored_ = rt->anchoredPosition();
    anchored_ = true;
  } else {
    rest_ = transform().position();
    anchored_ = false;
  }
  restKnown_ = true;
}

void VirtualJoystick::onStart() {
  takeRest();
}

Vec3 VirtualJoystick::placeAtRest() {
  if (anchored_)
    if (auto* rt = gameObject().getComponent<RectTransform>()) {
      rt->setAnchoredPosition(restAnchored_);
      return transform().position();
    }
  transform().setPosition(rest_);
  return rest_;
}

Vec2 VirtualJoystick::value() const {
  if (movementRange <= 0) return {};
  return offset_ / movementRange;
}

void VirtualJoystick::apply() {
  float range = movementRange > 0 ? movementRange : 0;
  bool h = axesToUse != AxisOption::OnlyVertical;
  bool v = axesToUse != AxisOption::OnlyHorizontal;
  // The knob stops at the range while the finger goes on; coming back, it
  // follows the finger again from where the finger is.
  offset_.x = h ? mathf::clamp(dragged_.x, -range, range) : 0;
  offset_.y = v ? mathf::clamp(dragged_.y, -range, range) : 0;
  Vec3 rest = placeAtRest();
  if (offset_.x != 0 || offset_.y != 0)
    transform().setPosition(rest + Vec3{offset_.x, offset_.y, 0});
  Vec2 a = value();
  InputLayer& in = Engine::current().input().virtualInput();
  if (h && !horizontalAxisName.empty()) in.setAxis(horizontalAxisName, a.x);
  if (v && !verticalAxisName.empty()) in.setAxis(verticalAxisName, a.y);
}

void VirtualJoystick::recentre() {
  if (!active_) return;
  active_ = false;
  dragged_ = {};
  apply();
}

bool VirtualJoystick::endIfResized() {
  if (!active_ || Screen::generation() == screenGeneration_) return false;
  recentre();
  waitForLift_ = true;
  return true;
}

void VirtualJoystick::onUpdate() {
  endIfResized();
}

void VirtualJoystick::onPointerDown(PointerEvent&) {
  if (active_ || waitForLift_) return;
  if (!restKnown_) takeRest();
  active_ = true;
  dragged_ = {};
  screenGeneration_ = Screen::generation();
}

void VirtualJoystick::onDrag(PointerEvent& e) {
  if (waitForLift_ || endIfResized()) return;
  if (!active_) onPointerDown(e);
  dragged_ += e.delta;
  apply();
}

void VirtualJoystick::onPointerUp(PointerEvent&) {
  waitForLift_ = false;
  recentre();
}

void VirtualJoystick::onDisable() {
  waitForLift_ = false;
  recentre();
}

}  // namespace tw
