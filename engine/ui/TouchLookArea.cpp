#include "engine/ui/TouchLookArea.h"

#include "engine/input/Input.h"
#include "engine/runtime/Engine.h"

namespace tw {

void TouchLookArea::onDrag(PointerEvent& e) {
  InputLayer& touch = Engine::current().input().touch();
  if (!horizontalAxisName.empty()) touch.addAxisDelta(horizontalAxisName, e.delta.x * lookPerPixel);
  if (!verticalAxisName.empty()) touch.addAxisDelta(verticalAxisName, e.delta.y * lookPerPixel);
}

}  // namespace tw
