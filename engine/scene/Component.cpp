/*
 * Runs a component's operations by name and passes its delayed calls and routines to the current
 * engine, with the component as owner. A name is looked up in type_ before it is called or
 * scheduled, so an unknown one logs an error and queues nothing. Due times and routine waits count
 * from the engine's frame clock. GameObject fills in gameObject_ and type_ only after
 * construction, so a component's own constructor can't use what depends on them.
 */
#include "engine/scene/Component.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Routine.h"
#include "engine/scene/GameObject.h"

namespace tw {

Transform& Component::transform() const {
  return gameObject_->transform();
}

const std::string& Component::typeName() const {
  static const std::string unknown = "Component";
  return type_ ? type_->name : unknown;
}

Engine& Component::engine() const {
  return Engine::current();
}

// An equal value returns early, so refreshLive runs only on a real change. Without an engine just
// the flag is stored.
void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (Engine::exists()) Engine::current().refreshLive(*this);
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
  // NaN would pass through the std::max below, since comparing it gives false, and end up as the
  // due time.
  if (std::isnan(delay)) {
    Log::error("delayed call " + std::string(op) + " needs a delay that is a number");
    return;
  }
  if (const OpInfo* info = findNoArgOp(this, op, "delayed call")) {
    auto& e = engine();
    // A delay of 0 or less is due at once: it fires in the next frame.
    e.calls().schedule(this, info, e.time().frameClock() + std::max(delay, 0.0), 0,
                       e.currentFrame());
  }
}

void Component::callRepeating(std::string_view op, double delay, double period) {
  // Written as !(period > 0) so that NaN is refused along with 0 and negatives. 0 is also the
  // period callLater passes for a single call.
  if (!(period > 0) || !std::isfinite(period)) {
    Log::error("repeating call " + std::string(op) + " needs a period above 0");
    return;
  }
  if (std::isnan(delay)) {
    Log::error("repeating call " + std::string(op) + " needs a delay that is a number");
    return;
  }
  if (const OpInfo* info = findNoArgOp(this, op, "repeating call")) {
    auto& e = engine();
    // A first delay of 0 or less fires once in the next frame, then every
    // period from there: not once for each period before now.
    e.calls().schedule(this, info, e.time().frameClock() + std::max(delay, 0.0), period,
                       e.currentFrame());
  }
}

void Component::cancelCalls(std::string_view op) {
  engine().calls().cancel(this, op);
}
void Component::cancelAllCalls() {
  engine().calls().cancelAll(this);
}
bool Component::isCallPending(std::string_view op) const {
  return Engine::current().calls().isPending(this, op);
}
bool Component::isAnyCallPending() const {
  return Engine::current().calls().isAnyPending(this);
}

RoutineId Component::startRoutine(Routine&& routine) {
  if (!gameObject_->activeInHierarchy() || destroyed_) {
    Log::error("routine of " + typeName() + " not started: " + gameObject_->name() +
               " is inactive");
    // Takes the routine from the caller on refusal too, so that it ends here.
    Routine dropped = std::move(routine);
    return {};
  }
  auto& r = engine().routines();
  // Waits count from the frame's clock, also inside a physics step.
  r.setNow(engine().time().frameClock(), engine().currentFrame());
  return RoutineId{r.start(this, std::move(routine))};
}

void Component::stopRoutine(RoutineId id) {
  if (id) engine().routines().stop(id.id);
}

void Component::stopAllRoutines() {
  engine().routines().stopAllOf(this);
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
