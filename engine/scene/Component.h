#pragma once
// Base of everything placed on a scene object. Hooks run in the order fixed
// by the runtime's frame: created, enabled, before first frame, physics step,
// every frame, after every frame, disabled, destroyed.
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace tw {

class GameObject;
class Transform;
class Collider;
class Engine;
class World;
struct Contact;
class Routine;
struct RoutineId {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  const TypeInfo* type() const { return type_; }
  const std::string& typeName() const;

  // Disabled components get no per-frame hooks; callbacks by name, triggers
  // and contacts still reach them.
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled, created, and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }

  // Lifecycle hooks.
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  virtual void onFixedStep() {}
  virtual void onUpdate() {}
  virtual void onLateUpdate() {}
  virtual void onDestroy() {}

  // Callbacks filled by the physics, particle and animation systems.
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerStay(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onContactEnter(const Contact&) {}
  virtual void onContactStay(const Contact&) {}
  virtual void onContactExit(const Contact&) {}
  virtual void onParticleHit(GameObject&) {}
  virtual void onRootMotion() {}

  // Delayed calls of a registered operation by name, in scaled game time.
  void callLater(std::string_view op, double delay);
  void callRepeating(std::string_view op, double delay, double period);
  void cancelCalls(std::string_view op);
  void cancelAllCalls();
  bool isCallPending(std::string_view op) const;
  bool isAnyCallPending() const;

  // Step routines owned by this component.
  RoutineId startRoutine(Routine&& routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // Calls a registered operation by name; false (and one error line) when
  // this type has none of that name or the argument does not fit.
  bool callOperation(std::string_view op, const OpArg& arg = {});

  TW_REFLECT(Component, Component) {
    r.property("enabled", &Component::enabled, &Component::setEnabled, true);
  }

 protected:
  // The engine that runs this component's world.
  Engine& engine() const;
  // The world of this component's object.
  World& world() const;

 private:
  friend class World;
  friend class GameObject;

  GameObject* gameObject_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  int hookSlot_[3] = {-1, -1, -1};
};

// Hook bits of a component type, found by whether the type overrides them.
template <class T>
constexpr uint32_t hookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::onUpdate), decltype(&Component::onUpdate)>)
    m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onFixedStep), decltype(&Component::onFixedStep)>)
    m |= kHookFixed;
  if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), decltype(&Component::onLateUpdate)>)
    m |= kHookLate;
  if constexpr (!std::is_same_v<decltype(&T::onRootMotion), decltype(&Component::onRootMotion)>)
    m |= kHookRootMotion;
  if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter),
                                decltype(&Component::onTriggerEnter)> ||
                !std::is_same_v<decltype(&T::onTriggerStay), decltype(&Component::onTriggerStay)> ||
                !std::is_same_v<decltype(&T::onTriggerExit), decltype(&Component::onTriggerExit)>)
    m |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::onContactEnter),
                                decltype(&Component::onContactEnter)> ||
                !std::is_same_v<decltype(&T::onContactStay), decltype(&Component::onContactStay)> ||
                !std::is_same_v<decltype(&T::onContactExit), decltype(&Component::onContactExit)>)
    m |= kHookContact;
  if constexpr (!std::is_same_v<decltype(&T::onParticleHit), decltype(&Component::onParticleHit)>)
    m |= kHookParticle;
  return m;
}

// Registers T under `name`; T's base must be registered first.
template <class T>
TypeInfo& registerComponent(std::string name) {
  auto& reg = TypeRegistry::instance();
  TypeInfo& info = reg.add(std::type_index(typeid(T)), std::move(name));
  if constexpr (!std::is_same_v<T, Component>) {
    info.base = reg.find(std::type_index(typeid(typename T::ReflectBase)));
    if (!info.base) Log::error("component base registered after " + info.name);
  }
  if constexpr (!std::is_abstract_v<T>)
    info.create = [] { return static_cast<Component*>(new T()); };
  info.hooks = hookMaskOf<T>();
  if (info.base) info.hooks |= info.base->hooks;
  static_assert(std::is_same_v<typename T::ReflectSelf, T>,
                "a registered component declares its own TW_REFLECT block");
  if (info.fields.empty() && info.ops.empty() && info.statics.empty()) {
    TypeBuilder<T> b(info);
    T::reflect(b);
  }
  return info;
}

}  // namespace tw

#define TW_REGISTER(Cls) ::tw::registerComponent<Cls>(#Cls)
