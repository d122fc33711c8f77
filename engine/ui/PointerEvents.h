#pragma once
// Pointer events of the interface (taps and drags, in screen pixels with the
// origin at the bottom left) and the handler interfaces components implement
// to receive them. A component opts in by deriving from the interface:
//
//   class TouchArea : public Component, public DragHandler { ... };
//
// Events go to enabled components on active objects only; see UiEvents.
#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace tw {

class GameObject;

struct PointerEvent {
  int pointerId = 0;
  Vec2 position;       // where the pointer is now
  Vec2 delta;          // movement since the previous event of this pointer
  Vec2 pressPosition;  // where it went down
  bool dragging = false;
  Ref<GameObject> pointerPress;  // the object that took the press
  Ref<GameObject> pointerDrag;   // the object that takes the drag
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(PointerEvent& e) = 0;
};

class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(PointerEvent& e) = 0;
};

// Down and up on the same object.
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(PointerEvent& e) = 0;
};

class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onBeginDrag(PointerEvent&) {}
  virtual void onDrag(PointerEvent& e) = 0;
  virtual void onEndDrag(PointerEvent&) {}
};

}  // namespace tw
