/*
 * Adds each drag's movement, scaled by lookPerPixel, to the touch layer as per-frame axis deltas,
 * skipping an axis whose name is empty.
 */
#include "engine/input/TouchLookArea.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace tw {

void TouchLookArea::onDrag(PointerEvent& e) {
  InputLayer& touch = Engine::current().input().touch();
  if (!horizontalAxisName.empty()) touch.addAxisDelta(horizontalAxisName, e.delta.x * lookPerPixel);
  if (!verticalAxisName.empty()) touch.addAxisDelta(verticalAxisName, e.delta.y * lookPerPixel);
}

}  // namespace tw
