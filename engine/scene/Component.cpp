#include "engine/scene/Component.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CallScheduler.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineRunner.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace tw {

Transform& Component::transform() const {
  return gameObject_->transform();
}

const std::string& Component::typeName() const {
  static const std::string unknown = "Component";
  return type_ ? type_->name : unknown;
}

Engine& Component::engine() const {
  return *world().engine();
}

World& Component::world() const {
  return *gameObject_->world();
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (World* w = gameObject_ ? gameObject_->world() : nullptr) w->refreshLive(*this);
}

namespace {
// Both failures give null: an unknown name is logged and falls through to the last return with
// info still null.
const OpInfo* findNoArgOp(const Component* c, std::string_view op, const char* what) {
  const OpInfo* info = c->type() ? c->type()->findOp(op) : nullptr;
  if (!info) {
    Log::error(std::string(what) + ": " + c->typeName() + " has no operation " + std::string(op));
  } else if (info->arg != ArgType::None) {
    // A delayed call has no argument to pass.
    Log::error(std::string(what) + ": " + c->typeName() + "." + std::string(op) + " takes " +
               argTypeName(info->arg) + "; delayed calls take none");
    return nullptr;
  }
  return info;
}
}  // namespace

void Component::callLater(std::string_view op, double delay) {
  if (std::isnan(delay)) {
    Log::error("delayed call " + std::string(op) + " needs a delay that is a number");
    return;
  }
  if (const OpInfo* info = findNoArgOp(this, op, "delayed call")) {
    World& w = world();
    // A delay of 0 or less is due at once: it fires in the next frame.
    w.calls().schedule(this, info, w.time().frameClock() + std::max(delay, 0.0), 0,
                       w.currentFrame());
  }
}

void Component::callRepeating(std::string_view op, double delay, double period) {
  if (!(period > 0) || !std::isfinite(period)) {
    Log::error("repeating call " + std::string(op) + " needs a period above 0");
    return;
  }
  if (std::isnan(delay)) {
    Log::error("repeating call " + std::string(op) + " needs a delay that is a number");
    return;
  }
  if (const OpInfo* info = findNoArgOp(this, op, "repeating call")) {
    World& w = world();
    // A first delay of 0 or less fires once in the next frame, then every
    // period from there: not once for each period before now.
    w.calls().schedule(this, info, w.time().frameClock() + std::max(delay, 0.0), period,
                       w.currentFrame());
  }
}

void Component::cancelCalls(std::string_view op) {
  world().calls().cancel(this, op);
}
void Component::cancelAllCalls() {
  world().calls().cancelAll(this);
}
bool Component::isCallPending(std::string_view op) const {
  return world().calls().isPending(this, op);
}
bool Component::isAnyCallPending() const {
  return world().calls().isAnyPending(this);
}

RoutineId Component::startRoutine(Routine&& routine) {
  if (!gameObject_->activeInHierarchy() || destroyed_) {
    Log::error("routine of " + typeName() + " not started: " + gameObject_->name() +
               " is inactive");
    Routine dropped = std::move(routine);
    return {};
  }
  World& w = world();
  auto& r = w.routines();
  // Waits count from the frame's clock, also inside a physics step.
  r.setNow(w.time().frameClock(), w.currentFrame());
  return RoutineId{r.start(this, std::move(routine))};
}

void Component::stopRoutine(RoutineId id) {
  if (id) world().routines().stop(id.id);
}

void Component::stopAllRoutines() {
  world().routines().stopAllOf(this);
}

bool Component::callOperation(std::string_view op, const OpArg& arg) {
  const OpInfo* info = type_ ? type_->findOp(op) : nullptr;
  if (!info) {
    Log::error(typeName() + " has no operation " + std::string(op));
    return false;
  }
  // An operation that takes no argument still runs when the caller brings one.
  if (info->arg != arg.type && info->arg != ArgType::None) {
    Log::error(typeName() + "." + std::string(op) + " takes " + argTypeName(info->arg) + ", not " +
               argTypeName(arg.type));
    return false;
  }
  // A second argument left out passes; only one of the wrong type is refused.
  if (info->arg2 != ArgType::None && arg.second && arg.second->type != info->arg2) {
    Log::error(typeName() + "." + std::string(op) + " takes " + argTypeName(info->arg2) +
               " second, not " + argTypeName(arg.second->type));
    return false;
  }
  info->call(this, arg);
  return true;
}

// The returned id is dropped, so the caller gets nothing to pass to stopRoutine.
void startRoutineFor(Component* owner, Routine&& routine) {
  owner->startRoutine(std::move(routine));
}

}  // namespace tw
