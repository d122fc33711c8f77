#include "engine/animation/AnimationEvents.h"

#include <cmath>

#include "engine/scene/GameObject.h"

namespace tw {
namespace {

// Numbers convert between whole and fractional when the value allows; any
// other mismatch is passed on as it is, and the call reports it.
OpArg eventArg(const OpInfo& op, const ClipEvent& e) {
  OpArg a;
  if (op.arg == ArgType::None) return a;
  a.type = e.argType;
  a.b = e.b;
  a.i = e.i;
  a.f = e.f;
  a.s = e.s;
  if (op.arg == ArgType::Float && e.argType == ArgType::Int) {
    a.type = ArgType::Float;
    a.f = static_cast<float>(e.i);
  } else if (op.arg == ArgType::Int && e.argType == ArgType::Float && e.f == std::floor(e.f) &&
             std::fabs(e.f) < 2e9f) {
    a.type = ArgType::Int;
    a.i = static_cast<int>(e.f);
  }
  return a;
}

}  // namespace

bool fireAnimationEvent(GameObject& object, const ClipEvent& event) {
  bool handled = false;
  // Index loop: an operation may add components.
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component* c = object.components()[i].get();
    const OpInfo* op = c->type() ? c->type()->findOp(event.op) : nullptr;
    if (!op) continue;
    handled = true;
    c->callOperation(event.op, eventArg(*op, event));
  }
  return handled;
}

}  // namespace tw
