/*
 * Looks up the rectangle and canvas on each call and keeps neither; without a RectTransform the
 * hit test fails.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace tw {

RectTransform* Graphic::rectTransform() const {
  return gameObject().getComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
  return canvasOf(gameObject());
}

bool Graphic::hitTest(Vec2 p) const {
  RectTransform* rt = rectTransform();
  return rt && rt->containsWorldPoint(p);
}

}  // namespace tw
