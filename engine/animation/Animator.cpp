#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/AnimationSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

constexpr double kEps = AnimationClip::kTimeEpsilon;

// The result is never near zero, so advance() can divide by it; a clip of length zero also counts
// as one second.
double passLength(const AnimatorState& s) {
  // A state without a clip counts one second per pass, so exit times still work.
  return s.clip && s.clip->length() > kEps ? s.clip->length() : 1.0;
}

}  // namespace

template <class F>
void Animator::warnOnce(std::string_view key, F&& text) const {
  // The key alone decides, so a second problem under the same key stays silent. The text is a
  // callable so that it is built only when shown.
  for (const std::string& w : warned_)
    if (w == key) return;
  warned_.emplace_back(key);
  Log::warning(gameObject().path() + ": Animator: " + text());
}

// ---- binding ------------------------------------------------------------------

bool Animator::ready() {
  if (controller.get() != bound_.get()) bindController();
  if (!bound_) return false;
  // Whether root tracks become pose or motion is settled when binding, so switching
  // applyRootMotion needs the whole pose bound again.
  if (needsBindPose_ || poseRootMotion_ != applyRootMotion) bindPose();
  return true;
}

void Animator::bindController() {
  bound_ = controller.ptr;
  params_.clear();
  layers_.clear();
  curveParam_.clear();
  pose_.reset();
  // Collected events are pointers into the old controller's clips, so they are dropped unfired.
  events_.clear();
  needsBindPose_ = true;
  needsRestart_ = true;
  warnPaths_ = true;
  if (!bound_) return;
  for (const AnimatorParameter& p : bound_->parameters()) {
    ParamValue v;
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
    params_.push_back(v);
  }
  layers_.resize(bound_->layers().size());
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i].weight = bound_->layers()[i].weight;
  events_.reserve(32 + 4 * bound_->totalEvents());
  firing_.reserve(events_.capacity());
}

void Animator::bindPose() {
  needsBindPose_ = false;
  poseRootMotion_ = applyRootMotion;
  // This forgets the slot, curve and binding indexes, so what stores one of them is worked out
  // again below.
  pose_.reset();
  // Paths that lead nowhere are told once per controller, not at every showing.
  for (const auto& clip : bound_->clips())
    pose_.bind(gameObject(), clip, applyRootMotion, gameObject().path() + ": Animator", warnPaths_);
  warnPaths_ = false;
  curveParam_.assign(static_cast<size_t>(pose_.curveCount()), -1);
  for (int i = 0; i < pose_.curveCount(); ++i) {
    // A curve drives the float parameter of the same name; a parameter of another type is left
    // alone.
    int p = bound_->parameterIndex(pose_.curveName(i));
    if (p >= 0 && bound_->parameters()[static_cast<size_t>(p)].type == ParamType::Float)
      curveParam_[static_cast<size_t>(i)] = p;
  }
  // Bindings are rebuilt in the controller's clip order; re-point the states.
  for (size_t li = 0; li < layers_.size(); ++li) {
    const AnimatorLayer& layer = bound_->layers()[li];
    for (Playing* p : {&layers_[li].current, &layers_[li].next}) {
      if (p->state < 0) continue;
      const auto& clip = layer.states[static_cast<size_t>(p->state)].clip;
      p->binding = clip ? pose_.bindingOf(clip.get()) : -1;
    }
  }
}

// Puts each layer into its default state, or into none if it has no states. With
// collectStartEvents, events at the starting time are queued as well, as animate() wants when it
// starts the layers itself.
void Animator::restartLayers(bool collectStartEvents) {
  needsRestart_ = false;
  for (size_t li = 0; li < layers_.size(); ++li) {
    LayerRun& run = layers_[li];
    run.fading = false;
    run.next = {};
    const AnimatorLayer& layer = bound_->layers()[li];
    if (layer.states.empty()) {
      run.current = {};
      continue;
    }
    enter(static_cast<int>(li), run.current, layer.defaultState, 0, collectStartEvents);
  }
}

// ---- parameters -----------------------------------------------------------------

int Animator::writableParam(std::string_view name, ParamType want, const char* call) {
  // Binding comes first so that the index returned also fits params_. A result of -1 tells the
  // setter to do nothing.
  if (!ready()) {
    // The \x01 keeps this key apart from parameter and state names. The play calls share it, so a
    // missing controller is told once.
    warnOnce("\x01controller",
             [&] { return std::string(call) + " without a controller does nothing"; });
    return -1;
  }
  int i = bound_->parameterIndex(name);
  if (i < 0) {
    warnOnce(name, [&] { return std::string(call) + ": no parameter named " + std::string(name); });
    return -1;
  }
  ParamType type = bound_->parameters()[static_cast<size_t>(i)].type;
  if (type != want) {
    warnOnce(name, [&] {
      return std::string(call) + ": parameter " + std::string(name) + " is a " +
             paramTypeName(type) + ", not a " + paramTypeName(want);
    });
    return -1;
  }
  return i;
}

// A const reader cannot bind, so it looks in the controller assigned now, which may not be the one
// params_ belongs to. Callers compare controller with bound_ and use the defaults when they
// differ.
const AnimatorParameter* Animator::readableParam(std::string_view name, int& index) const {
  const AnimatorController* c = controller.get();
  index = c ? c->parameterIndex(name) : -1;
  return index >= 0 ? &c->parameters()[static_cast<size_t>(index)] : nullptr;
}

void Animator::notify(std::string_view name, const json& value) {
  Engine& e = engine();
  if (!e.hasObservers()) return;
  e.emit("anim",
         json{{"object", gameObject().path()}, {"param", std::string(name)}, {"value", value}});
}

void Animator::setBool(std::string_view name, bool value) {
  int i = writableParam(name, ParamType::Flag, "setBool");
  if (i < 0) return;
  ParamValue& p = params_[static_cast<size_t>(i)];
  if (p.b == value) return;
  p.b = value;
  // Tested here as well as in notify(), so that no json value is built when no one listens.
  if (engine().hasObservers()) notify(name, value);
}

void Animator::setFloat(std::string_view name, float value) {
  int i = writableParam(name, ParamType::Float, "setFloat");
  if (i < 0) return;
  ParamValue& p = params_[static_cast<size_t>(i)];
  if (p.f == value) return;
  p.f = value;
  if (engine().hasObservers()) notify(name, value);
}

void Animator::setInteger(std::string_view name, int value) {
  int i = writableParam(name, ParamType::Int, "setInteger");
  if (i < 0) return;
  ParamValue& p = params_[static_cast<size_t>(i)];
  if (p.i == value) return;
  p.i = value;
  if (engine().hasObservers()) notify(name, value);
}

void Animator::setTrigger(std::string_view name) {
  int i = writableParam(name, ParamType::Trigger, "setTrigger");
  if (i < 0) return;
  // Reported even when it was set already, unlike the other setters. The trigger stays set until a
  // transition that tests it is taken, resetTrigger() clears it or a controller is bound.
  params_[static_cast<size_t>(i)].b = true;
  if (engine().hasObservers()) notify(name, true);
}

void Animator::resetTrigger(std::string_view name) {
  int i = writableParam(name, ParamType::Trigger, "resetTrigger");
  if (i < 0) return;
  ParamValue& p = params_[static_cast<size_t>(i)];
  if (!p.b) return;
  p.b = false;
  if (engine().hasObservers()) notify(name, false);
}

bool Animator::hasParameter(std::string_view name) const {
  int i;
  return readableParam(name, i) != nullptr;
}

json Animator::parameterValue(std::string_view name, bool* found) const {
  int i;
  const AnimatorParameter* p = readableParam(name, i);
  if (found) *found = p != nullptr;
  if (!p) return nullptr;
  bool live = controller.get() == bound_.get() && static_cast<size_t>(i) < params_.size();
  switch (p->type) {
    case ParamType::Flag:
    case ParamType::Trigger:
      return live ? params_[static_cast<size_t>(i)].b : p->defaultBool;
    case ParamType::Float:
      return live ? params_[static_cast<size_t>(i)].f : p->defaultFloat;
    case ParamType::Int:
      return live ? params_[static_cast<size_t>(i)].i : p->defaultInt;
  }
  return nullptr;
}

bool Animator::getBool(std::string_view name) const {
  int i;
  const AnimatorParameter* p = readableParam(name, i);
  if (!p || (p->type != ParamType::Flag && p->type != ParamType::Trigger)) {
    warnOnce(name, [&] { return "getBool: no flag or trigger named " + std::string(name); });
    return false;
  }
  return controller.get() == bound_.get() ? params_[static_cast<size_t>(i)].b : p->defaultBool;
}

float Animator::getFloat(std::string_view name) const {
  int i;
  const AnimatorParameter* p = readableParam(name, i);
  if (!p || p->type != ParamType::Float) {
    warnOnce(name, [&] { return "getFloat: no float parameter named " + std::string(name); });
    return 0;
  }
  return controller.get() == bound_.get() ? params_[static_cast<size_t>(i)].f : p->defaultFloat;
}

int Animator::getInteger(std::string_view name) const {
  int i;
  const AnimatorParameter* p = readableParam(name, i);
  if (!p || p->type != ParamType::Int) {
    warnOnce(name, [&] { return "getInteger: no int parameter named " + std::string(name); });
    return 0;
  }
  return controller.get() == bound_.get() ? params_[static_cast<size_t>(i)].i : p->defaultInt;
}

float Animator::curveValue(std::string_view name, bool* found) const {
  int i = controller.get() == bound_.get() ? pose_.curveIndex(name) : -1;
  if (found) *found = i >= 0;
  return i >= 0 ? pose_.curveValue(i) : 0.0f;
}

// ---- states ---------------------------------------------------------------------

float Animator::stateSpeed(const AnimatorState& s) const {
  // The factors multiply: state speed 2, parameter 0.5 and animator speed -1 give -1, which plays
  // backwards.
  float m = s.speedParam >= 0 ? params_[static_cast<size_t>(s.speedParam)].f : 1.0f;
  return s.speed * m * speed;
}

void Animator::enter(int layer, Playing& p, int state, double normalizedOffset,
                     bool collectStartEvents) {
  const AnimatorState& s =
      bound_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  // Clearing first drops the progress and times of whatever state p played before.
  p = {};
  p.state = state;
  p.binding = s.clip ? pose_.bindingOf(s.clip.get()) : -1;
  if (!s.clip) return;
  const double len = s.clip->length();
  // An offset of 1.25 becomes 0.25 in a loop and 1 in a clip that does not loop.
  double offset = s.clip->loop() ? normalizedOffset - std::floor(normalizedOffset)
                                 : std::clamp(normalizedOffset, 0.0, 1.0);
  // Backwards, the offset counts from the end: length 2 and offset 0.25 start at 1.5.
  p.time = stateSpeed(s) < 0 ? len * (1 - offset) : len * offset;
  // A state entered after this frame's advance is sampled with from equal to time, so it adds no
  // root motion until the next frame.
  p.from = p.time;
  // The next step leaves out events at its own start, so those at the entry time are queued here
  // and do not fire twice.
  if (collectStartEvents)
    s.clip->forEachEventAt(s.clip->localTime(p.time),
                           [this](const ClipEvent& e) { events_.push_back(&e); });
}

void Animator::advance(const AnimatorLayer& layer, Playing& p, double dt) {
  if (p.state < 0) return;
  const AnimatorState& s = layer.states[static_cast<size_t>(p.state)];
  double d = dt * stateSpeed(s);
  p.from = p.time;
  p.progressBefore = p.progress;
  // Progress counts passes in either direction: 0.1 seconds at speed -2 on a clip of 0.5 seconds
  // adds 0.4.
  p.progress += std::fabs(d) / passLength(s);
  if (!s.clip) return;
  // In a loop the time runs on past the length and is wrapped only for sampling; events and root
  // motion need the unwrapped span to see the loop ends crossed.
  p.time += d;
  // A clip that does not loop holds at its ends, so a change of direction
  // answers at once.
  if (!s.clip->loop()) p.time = std::clamp(p.time, 0.0, s.clip->length());
  s.clip->forEachEventPassed(p.from, p.time, [this](const ClipEvent& e) { events_.push_back(&e); });
}

bool Animator::exitTimeReached(const AnimatorTransition& t, const AnimatorState& s,
                               const Playing& p) const {
  const double e = t.exitTime;
  // From 1 up, the exit time counts passes since entry: 2.5 opens after two and a half passes and
  // stays open.
  if (e >= 1 || !s.clip || !s.clip->loop()) return p.progress >= e - kEps;
  // Below one pass, a looping state offers the exit in every pass from that
  // point on; a frame that wraps past it counts too.
  double frac = p.progress - std::floor(p.progress + kEps);
  // With exit time 0.9, a frame from 0.85 to 1.05 leaves frac at 0.05, and only the changed floor
  // shows that 0.9 was passed. The epsilon lets 0.9999999 count as a finished pass.
  return frac >= e - kEps || std::floor(p.progress + kEps) > std::floor(p.progressBefore + kEps);
}

// Every condition must hold. An empty list holds too, so such a transition waits for nothing but
// its exit time, if it has one.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
  for (const TransitionCondition& c : t.conditions) {
    const ParamValue& v = params_[static_cast<size_t>(c.param)];
    bool isInt = bound_->parameters()[static_cast<size_t>(c.param)].type == ParamType::Int;
    float x = isInt ? static_cast<float>(v.i) : v.f;
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::Greater:
        ok = x > c.threshold;
        break;
      case ConditionMode::Less:
        ok = x < c.threshold;
        break;
      case ConditionMode::Equals:
        ok = x == c.threshold;
        break;
      case ConditionMode::NotEqual:
        ok = x != c.threshold;
        break;
      case ConditionMode::If:
        ok = v.b;
        break;
      case ConditionMode::IfNot:
        ok = !v.b;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::startTransition(int layerIndex, int target, double duration, double offset) {
  LayerRun& run = layers_[static_cast<size_t>(layerIndex)];
  // Too short to fade, so the state switches at once. This also keeps animate() from dividing by a
  // zero fadeDuration.
  if (duration <= kEps) {
    enter(layerIndex, run.current, target, offset, true);
    run.fading = false;
    run.next = {};
    return;
  }
  // The current state goes on playing beside the new one until animate() moves next into its
  // place. If a fade was under way, its target is replaced and the fade starts over.
  enter(layerIndex, run.next, target, offset, true);
  run.fading = true;
  run.fadeElapsed = 0;
  run.fadeDuration = duration;
}

void Animator::takeTransitions(int layerIndex) {
  LayerRun& run = layers_[static_cast<size_t>(layerIndex)];
  // A running fade blocks new transitions in its layer; play and crossFade calls can still replace
  // it.
  if (run.fading || run.current.state < 0) return;
  const AnimatorLayer& layer = bound_->layers()[static_cast<size_t>(layerIndex)];
  const AnimatorTransition* taken = nullptr;
  // Any-state transitions go before the state's own, and in either list the first that holds wins,
  // so their order in the controller is their priority.
  for (const AnimatorTransition& t : layer.anyState) {
    if (!t.canTransitionToSelf && t.target == run.current.state) continue;
    if (conditionsHold(t)) {
      taken = &t;
      break;
    }
  }
  if (!taken) {
    const AnimatorState& s = layer.states[static_cast<size_t>(run.current.state)];
    for (const AnimatorTransition& t : s.transitions) {
      if (t.hasExitTime && !exitTimeReached(t, s, run.current)) continue;
      if (conditionsHold(t)) {
        taken = &t;
        break;
      }
    }
  }
  if (!taken) return;
  // Triggers are used up only by the transition taken. Layers run in order, so one used by layer 0
  // is already off when layer 1 looks.
  for (const TransitionCondition& c : taken->conditions)
    if (bound_->parameters()[static_cast<size_t>(c.param)].type == ParamType::Trigger)
      params_[static_cast<size_t>(c.param)].b = false;
  startTransition(layerIndex, taken->target, taken->duration, taken->offset);
}

int Animator::findState(std::string_view state, int layer) const {
  const auto& layers = bound_->layers();
  if (layer >= 0)
    return layer < static_cast<int>(layers.size())
               ? layers[static_cast<size_t>(layer)].stateIndex(state)
               : -1;
  return -1;
}

void Animator::playInLayer(std::string_view state, int layer, float normalizedTime) {
  if (!ready()) {
    warnOnce("\x01controller", [&] { return "play without a controller does nothing"; });
    return;
  }
  // A pending restart has to happen now; left to animate(), it would replace the state chosen here
  // with the default.
  if (needsRestart_) restartLayers(false);
  int li = layer, si = -1;
  if (li >= 0) {
    si = findState(state, li);
  } else {
    for (li = 0; li < static_cast<int>(layers_.size()) && si < 0; ++li) si = findState(state, li);
    // The loop steps once more after a hit, so li goes back by one: a state found in layer 0
    // leaves the loop with li at 1.
    --li;
  }
  if (si < 0) {
    warnOnce(state, [&] { return "play: no state named " + std::string(state); });
    return;
  }
  LayerRun& run = layers_[static_cast<size_t>(li)];
  run.fading = false;
  run.next = {};
  enter(li, run.current, si, normalizedTime, true);
}

void Animator::play(std::string_view state) {
  playInLayer(state, -1, 0);
}

void Animator::crossFade(std::string_view state, float duration) {
  if (!ready()) {
    warnOnce("\x01controller", [&] { return "crossFade without a controller does nothing"; });
    return;
  }
  if (needsRestart_) restartLayers(false);
  for (int li = 0; li < static_cast<int>(layers_.size()); ++li) {
    int si = findState(state, li);
    if (si < 0) continue;
    // With nothing playing in the layer there is nothing to fade from, so the switch is immediate.
    if (layers_[static_cast<size_t>(li)].current.state < 0) {
      startTransition(li, si, 0, 0);
    } else {
      startTransition(li, si, duration, 0);
    }
    return;
  }
  warnOnce(state, [&] { return "crossFade: no state named " + std::string(state); });
}

std::string_view Animator::currentStateName(int layer) const {
  if (controller.get() != bound_.get() || layer < 0 || layer >= static_cast<int>(layers_.size()))
    return {};
  const LayerRun& run = layers_[static_cast<size_t>(layer)];
  // The layers have not been restarted yet, so the answer is the default state they are about to
  // enter.
  if (needsRestart_) {
    const AnimatorLayer& l = bound_->layers()[static_cast<size_t>(layer)];
    return l.states.empty() ? std::string_view{}
                            : l.states[static_cast<size_t>(l.defaultState)].name;
  }
  if (run.current.state < 0) return {};
  // During a fade this is still the state being left. The view points into the controller's data
  // and must not outlive it.
  return bound_->layers()[static_cast<size_t>(layer)]
      .states[static_cast<size_t>(run.current.state)]
      .name;
}

bool Animator::isInTransition(int layer) const {
  return controller.get() == bound_.get() && layer >= 0 &&
         layer < static_cast<int>(layers_.size()) && !needsRestart_ &&
         layers_[static_cast<size_t>(layer)].fading;
}

double Animator::normalizedTime(int layer) const {
  if (controller.get() != bound_.get() || layer < 0 || layer >= static_cast<int>(layers_.size()) ||
      needsRestart_)
    return 0;
  // Counts passes since entry, so it can exceed 1 and grows in reverse play too; a start offset is
  // not added.
  return layers_[static_cast<size_t>(layer)].current.progress;
}

int Animator::layerCount() const {
  return controller ? static_cast<int>(controller->layers().size()) : 0;
}

float Animator::layerWeight(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0;
  return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::setLayerWeight(int layer, float weight) {
  // Layer 0 is refused because animate() blends it at full weight. ready() runs first, since
  // binding would overwrite the weight with the controller's.
  if (!ready() || layer <= 0 || layer >= static_cast<int>(layers_.size())) return;
  layers_[static_cast<size_t>(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

// ---- the frame --------------------------------------------------------------------

void Animator::animate(double dt) {
  if (!ready()) return;
  // The clips stay alive while their events run, even if an event swaps the
  // controller.
  std::shared_ptr<const AnimatorController> keep = bound_;
  if (needsRestart_) restartLayers(true);

  // Transitions and speeds use the curve-driven parameters of the frame before, because those are
  // written only after the pose is applied.
  for (size_t li = 0; li < layers_.size(); ++li) {
    LayerRun& run = layers_[li];
    const AnimatorLayer& layer = keep->layers()[li];
    advance(layer, run.current, dt);
    if (run.fading) {
      advance(layer, run.next, dt);
      // The fade follows the animator's speed and not that of the states: 0.4 seconds at speed 2
      // take 0.2, and speed 0 halts it.
      run.fadeElapsed += std::fabs(dt * speed);
      if (run.fadeElapsed >= run.fadeDuration - kEps) {
        // The new state has already advanced, so it carries on with its time, progress and this
        // frame's step, and may take a transition right away.
        run.current = run.next;
        run.next = {};
        run.fading = false;
      }
    }
    takeTransitions(static_cast<int>(li));
  }

  for (size_t li = 0; li < layers_.size(); ++li) {
    const LayerRun& run = layers_[li];
    pose_.beginLayer();
    pose_.sample(0, run.current.binding, run.current.time, run.current.from, run.current.time);
    float fade = 0;
    if (run.fading) {
      pose_.sample(1, run.next.binding, run.next.time, run.next.from, run.next.time);
      // A fade of 0.4 seconds that has run for 0.1 gives 0.25.
      fade = static_cast<float>(std::clamp(run.fadeElapsed / run.fadeDuration, 0.0, 1.0));
    }
    pose_.endLayer(fade, li == 0 ? 1.0f : run.weight);
  }
  pose_.apply();
  // This overwrites what setFloat() gave such a parameter, with 0 when no playing clip has the
  // curve.
  for (size_t i = 0; i < curveParam_.size(); ++i)
    if (curveParam_[i] >= 0)
      params_[static_cast<size_t>(curveParam_[i])].f = pose_.curveValue(static_cast<int>(i));

  // Events fire after the pose is written, so their operations find the transforms already moved.
  dispatchEvents();
  rootMotion(dt);
}

void Animator::fire(const ClipEvent& e) {
  if (!fireAnimationEvent(gameObject(), e))
    warnOnce(e.op, [&] {
      return "animation event " + e.op + ": no component on the object has this operation";
    });
}

void Animator::dispatchEvents() {
  if (events_.empty()) return;
  // Operations may play states or swap the controller: what they cause
  // collects in the other buffer and fires next frame.
  firing_.swap(events_);
  for (const ClipEvent* e : firing_) fire(*e);
  firing_.clear();
}

void Animator::rootMotion(double dt) {
  Transform& t = transform();
  // The motion is in the object's own axes, so the rotation just posed turns it into world space.
  // The results are stored before any hook runs.
  deltaPosition_ = t.rotation() * pose_.motionPosition();
  deltaRotation_ = pose_.motionRotation();
  // A frame with dt of 0 gives zero velocity instead of a division by zero.
  velocity_ = dt > 0 ? deltaPosition_ / static_cast<float>(dt) : Vec3{};
  if (!isActiveAndEnabled()) return;  // an event switched it off
  GameObject& go = gameObject();
  bool hooked = false;
  // One animator per object answers for the hook, so it runs once a frame.
  if (go.getComponent<Animator>() == this) {
    for (size_t i = 0; i < go.components().size(); ++i) {
      Component* c = go.components()[i].get();
      // An enabled component with this hook takes over the motion, so the object is not moved
      // below.
      if (c->type() && (c->type()->hooks & kHookRootMotion) && c->isActiveAndEnabled()) {
        hooked = true;
        c->onRootMotion();
      }
    }
  }
  if (hooked || !applyRootMotion) return;
  if (!(deltaPosition_ == Vec3{})) t.setPosition(t.position() + deltaPosition_);
  // The turn is in the object's own axes, so it multiplies on the right; normalizing keeps
  // rounding errors from building up over many frames.
  if (!(deltaRotation_ == Quat{})) t.setRotation((t.rotation() * deltaRotation_).normalized());
}

// ---- lifecycle ----------------------------------------------------------------------

void Animator::onEnable() {
  engine().system<AnimationSystem>().add(this);
  // Children may have come or gone while away.
  needsBindPose_ = true;
  // The layers then start over from their default states, while the parameters keep their values.
  if (!keepStateOnDisable) needsRestart_ = true;
}

void Animator::onDisable() {
  if (auto* s = engine().findSystem<AnimationSystem>()) s->remove(this);
}

void Animator::onDestroy() {
  // If onDisable() has already removed it, systemSlot_ is -1 and this does nothing.
  if (auto* s = engine().findSystem<AnimationSystem>()) s->remove(this);
}

}  // namespace tw
