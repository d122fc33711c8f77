#pragma once
// Listeners of interface events: button clicks, slider and toggle changes.
// Two kinds share an event:
//  - scene-bound calls, filled from scene files like any field: each names a
//    target object, a component type on it and an operation registered by
//    name, with an optional fixed argument:
//      "onClick": [ { "target": { "ref": "director" }, "component": "QEN_GameManager",
//                     "operation": "RestartLevel" },
//                   { "target": { "ref": "menu" }, "component": "QEN_MainMenu",
//                     "operation": "OpenUrl", "arg": "privacy" } ]
//    A call whose operation takes the event's own value (a slider's float, a
//    toggle's flag) and that names no fixed argument gets that value.
//  - listeners added by code, which only accumulate: adding the same one
//    twice makes it run twice.
// An invoke runs the scene-bound calls first, then the code listeners in the
// order they were added. Both reach disabled components, as calls by name do.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/scene/GameObject.h"

namespace tw {

struct PersistentCall {
  Ref<GameObject> target;
  std::string component;            // registered type name
  int index = 0;                    // the n-th component of that type on the target
  std::string operation;            // may be empty where the owner forwards events itself
  ArgType argType = ArgType::None;  // the fixed argument's type; None: no fixed argument
  bool boolArg = false;
  int intArg = 0;
  float floatArg = 0;
  std::string stringArg;
  Ref<GameObject> objectArg;
  // The second fixed argument of a two-argument operation ("arg2" in a
  // scene file): a flag, a number, a text, or an action given as a call.
  ArgType arg2Type = ArgType::None;
  bool boolArg2 = false;
  int intArg2 = 0;
  float floatArg2 = 0;
  std::string stringArg2;
  std::shared_ptr<PersistentCall> actionArg2;

  // The component it names on its target, or null.
  Component* targetComponent() const;
  // Calls the operation; `eventValue` (may be null) stands in for a missing
  // fixed argument. A missing target or component logs one error line naming
  // `owner` (the component whose event it is) and the call; false then.
  bool invoke(const Component* owner, const OpArg* eventValue) const;
  std::string describe() const;
};

template <>
struct FieldTraits<PersistentCall> {
  static constexpr const char* kName = "call";
  static json toJson(const PersistentCall& c);
  static bool fromJson(const json& j, PersistentCall& c, RefResolver& r, std::string& err);
  static void remap(PersistentCall& c, RefRemap& m);
  static GameObject* target(const PersistentCall& c) { return c.target.get(); }
};

// The event's value as an operation argument.
inline OpArg eventArg() {
  return {};
}
inline OpArg eventArg(bool v) {
  OpArg a;
  a.type = ArgType::Bool;
  a.b = v;
  return a;
}
inline OpArg eventArg(int v) {
  OpArg a;
  a.type = ArgType::Int;
  a.i = v;
  return a;
}
inline OpArg eventArg(float v) {
  OpArg a;
  a.type = ArgType::Float;
  a.f = v;
  return a;
}

// "Slider on Canvas/Bar", for error lines.
std::string describeOwner(const Component* owner);

// Identifies a code listener for removeListener.
struct ListenerId {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

template <class... A>
class UiEvent {
  static_assert(sizeof...(A) <= 1, "interface events carry at most one value");

 public:
  using Listener = std::function<void(A...)>;

  UiEvent() = default;
  // A copy (a spawned copy of a template) carries the scene-bound calls only:
  // listeners added by code belong to the event they were added to.
  UiEvent(const UiEvent& o) : calls(o.calls) {}
  UiEvent& operator=(const UiEvent& o) {
    calls = o.calls;
    return *this;
  }

  std::vector<PersistentCall> calls;

  ListenerId addListener(Listener fn) {
    auto e = std::make_shared<Entry>();
    e->fn = std::move(fn);
    e->id = ++nextId_;
    listeners_.push_back(std::move(e));
    return ListenerId{nextId_};
  }
  // Takes effect at once; an invoke under way skips it.
  void removeListener(ListenerId id) {
    for (auto& e : listeners_)
      if (e->id == id.id) e->removed = true;
    prune();
  }
  // Code listeners only; scene-bound calls stay.
  void removeAllListeners() {
    for (auto& e : listeners_) e->removed = true;
    prune();
  }
  int listenerCount() const {
    int n = 0;
    for (auto& e : listeners_) n += e->removed ? 0 : 1;
    return n;
  }

  // Listeners added while it runs wait for the next invoke.
  // `owner` (the component whose event it is) only names it in error lines.
  void invoke(const Component* owner, A... a) {
    OpArg value = eventArg(a...);
    const bool dynamic = sizeof...(A) > 0;
    for (size_t i = 0; i < calls.size(); ++i) calls[i].invoke(owner, dynamic ? &value : nullptr);
    ++depth_;
    size_t n = listeners_.size();
    for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
      std::shared_ptr<Entry> e = listeners_[i];  // survives removal inside its call
      if (!e->removed && e->fn) e->fn(a...);
    }
    --depth_;
    prune();
  }

 private:
  struct Entry {
    Listener fn;
    uint64_t id = 0;
    bool removed = false;
  };
  void prune() {
    if (depth_ == 0) std::erase_if(listeners_, [](const auto& e) { return e->removed; });
  }

  std::vector<std::shared_ptr<Entry>> listeners_;
  uint64_t nextId_ = 0;
  int depth_ = 0;
};

template <class... A>
struct FieldTraits<UiEvent<A...>> {
  static constexpr const char* kName = "event";
  static json toJson(const UiEvent<A...>& e) {
    return FieldTraits<std::vector<PersistentCall>>::toJson(e.calls);
  }
  static bool fromJson(const json& j, UiEvent<A...>& e, RefResolver& r, std::string& err) {
    return FieldTraits<std::vector<PersistentCall>>::fromJson(j, e.calls, r, err);
  }
  static void remap(UiEvent<A...>& e, RefRemap& m) {
    for (auto& c : e.calls) FieldTraits<PersistentCall>::remap(c, m);
  }
};

}  // namespace tw
