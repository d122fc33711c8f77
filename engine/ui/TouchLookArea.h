#pragma once
// An on-screen aiming area of the touch-controls layer: a finger dragged
// over it moves the look axes ("Mouse X", "Mouse Y") by `lookPerPixel` per
// pixel in the frame of the drag, as a mouse moves them on the desktop.
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/PointerEvents.h"

namespace tw {

class TouchLookArea : public Component, public DragHandler {
 public:
  float lookPerPixel = 0.05f;
  std::string horizontalAxisName = "Mouse X";
  std::string verticalAxisName = "Mouse Y";

  void onDrag(PointerEvent& e) override;

  TW_REFLECT(TouchLookArea, Component) {
    TW_FIELD(lookPerPixel);
    TW_FIELD(horizontalAxisName);
    TW_FIELD(verticalAxisName);
  }
};

}  // namespace tw
