#pragma once
// Delivery of pointer events to interface elements.
//
// An event aimed at an object goes to the nearest object from it upwards
// (itself first) that has an enabled component implementing the event's
// handler interface, and there to every such component, in component order.
// Objects that are inactive in the hierarchy take no events.
//
// Two ways in:
//  - by target, for the headless runner and tests: `UiEvents::tap(obj)`,
//    `UiEvents::drag(obj, delta, steps)` and the single events;
//  - by screen position, for devices: `engine.system<UiEventSystem>()` with
//    pointerDown / pointerMove / pointerUp, which finds the element under the
//    pointer, starts a drag once the pointer has moved far enough and clicks
//    when it comes up on the element it went down on.
#include <array>

#include "engine/runtime/Engine.h"
#include "engine/ui/PointerEvents.h"

namespace tw {

class UiEvents {
 public:
  // Each returns the object whose components took the event, or null.
  static GameObject* pointerDown(GameObject& target, PointerEvent& e);
  static GameObject* pointerUp(GameObject& target, PointerEvent& e);
  static GameObject* pointerClick(GameObject& target, PointerEvent& e);
  static GameObject* beginDrag(GameObject& target, PointerEvent& e);
  static GameObject* drag(GameObject& target, PointerEvent& e);
  static GameObject* endDrag(GameObject& target, PointerEvent& e);

  // The nearest object from `target` upwards that would take the event.
  static GameObject* downHandler(GameObject& target);
  static GameObject* upHandler(GameObject& target);
  static GameObject* clickHandler(GameObject& target);
  static GameObject* dragHandler(GameObject& target);

  // A whole tap on the target: down, up, click. False when nothing took any
  // of them.
  static bool tap(GameObject& target);
  static bool tap(GameObject& target, Vec2 at);
  // A whole drag on the target: down, begin, `steps` drag events that add up
  // to `delta` pixels, end, up. It starts at the centre of the target's
  // rectangle (or at `from`). False when nothing takes the drag.
  static bool drag(GameObject& target, Vec2 delta, int steps = 1);
  static bool drag(GameObject& target, Vec2 from, Vec2 delta, int steps);

  // The topmost pointer target under a screen point: an enabled Graphic with
  // raycastTarget on an active object of a screen-space canvas, whose
  // rectangle holds the point. Later siblings lie over earlier ones, higher
  // sorting orders over lower ones.
  static GameObject* pick(Vec2 screenPoint);
  // The screen point at the centre of the object's rectangle; its position's
  // x and y when it has none.
  static Vec2 centreOf(const GameObject& object);
};

// Pointers of a device (a mouse, fingers), tracked from down to up.
class UiEventSystem : public EngineSystem {
 public:
  static constexpr int kMaxPointers = 10;

  explicit UiEventSystem(Engine&) {}

  // Movement in pixels before a press turns into a drag.
  float dragThreshold = 10;

  // Pointer ids from 0 to kMaxPointers - 1; others are ignored.
  void pointerDown(int id, Vec2 position);
  void pointerMove(int id, Vec2 position);
  void pointerUp(int id, Vec2 position);
  // Ends every pointer as if it came up where it is (focus lost).
  void cancelAll();
  bool isPointerDown(int id) const;

 private:
  struct Pointer {
    bool down = false;
    PointerEvent event;
    Ref<GameObject> clickTarget;
  };
  std::array<Pointer, kMaxPointers> pointers_{};
};

}  // namespace tw
