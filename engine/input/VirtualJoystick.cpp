#include "engine/input/VirtualJoystick.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"

namespace tw {

void VirtualJoystick::onStart() {
  rest_ = transform().position();
  restKnown_ = true;
}

Vec2 VirtualJoystick::value() const {
  // Without a positive range there is nothing to divide by, so the stick reads as centred.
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
  transform().setPosition(rest_ + Vec3{offset_.x, offset_.y, 0});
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

void VirtualJoystick::onPointerDown(PointerEvent&) {
  if (!active_) {
    if (!restKnown_) onStart();
    active_ = true;
    dragged_ = {};
  }
}

void VirtualJoystick::onDrag(PointerEvent& e) {
  if (!active_) onPointerDown(e);
  dragged_ += e.delta;
  apply();
}

void VirtualJoystick::onPointerUp(PointerEvent&) {
  recentre();
}

void VirtualJoystick::onDisable() {
  recentre();
}

}  // namespace tw
