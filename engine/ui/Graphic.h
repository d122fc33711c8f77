#pragma once
// A drawn interface element: a colour over the element's rectangle. Text and
// Image add what they draw; a bare Graphic is an invisible pointer target.
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  Color color = Color::white();
  // Whether pointer events can land on it.
  bool raycastTarget = true;

  // Null when the object has no RectTransform (then it takes no pointers).
  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // Drawn: enabled, on an active object.
  bool visible() const { return isActiveAndEnabled(); }
  // Whether a pointer at this screen point lands on it (raycastTarget and
  // activity aside): inside its rectangle.
  virtual bool hitTest(Vec2 screenPoint) const;

  TW_REFLECT(Graphic, Component) {
    TW_FIELD(color);
    TW_FIELD(raycastTarget);
  }
};

}  // namespace tw
