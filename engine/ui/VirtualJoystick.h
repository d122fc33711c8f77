#pragma once
// An on-screen stick of the cross-platform virtual input: dragging its knob
// (this object) away from where it rests writes the axes "Horizontal" and
// "Vertical" of Engine::input().virtualInput(), -1 to 1 over `movementRange`
// pixels; letting go puts the knob back and the axes to 0.
//
// On an interface element the rest point is the knob's anchored position, so
// it follows the layout when the screen changes size; a drag that is under
// way when the screen changes size ends there (knob back, axes 0), and the
// finger has to lift and press again to steer.
#include <string>

#include "engine/math/Vector.h"
#include "engine/scene/Component.h"
#include "engine/ui/PointerEvents.h"

namespace tw {

class VirtualJoystick : public Component,
                        public PointerDownHandler,
                        public PointerUpHandler,
                        public DragHandler {
 public:
  enum class AxisOption { Both, OnlyHorizontal, OnlyVertical };

  float movementRange = 100;  // pixels from the rest position to full deflection
  AxisOption axesToUse = AxisOption::Both;
  std::string horizontalAxisName = "Horizontal";
  std::string verticalAxisName = "Vertical";

  // The axes' values, -1 to 1.
  Vec2 value() const;

  void onStart() override;
  void onUpdate() override;
  void onPointerDown(PointerEvent& e) override;
  void onPointerUp(PointerEvent& e) override;
  void onDrag(PointerEvent& e) override;
  void onDisable() override;

  TW_REFLECT(VirtualJoystick, Component) {
    TW_FIELD(movementRange);
    TW_FIELD(axesToUse);
    TW_FIELD(horizontalAxisName);
    TW_FIELD(verticalAxisName);
  }

 private:
  void apply();
  void recentre();
  void takeRest();
  // Puts the knob at its rest point and returns that point.
  Vec3 placeAtRest();
  // Ends the drag when the screen changed size since it began.
  bool endIfResized();

  Vec3 rest_;          // world rest point, for a knob without a RectTransform
  Vec2 restAnchored_;  // anchored rest position, for one with
  bool anchored_ = false;
  Vec2 dragged_;  // the finger's travel since it went down
  Vec2 offset_;   // the knob's, within the range
  bool active_ = false;
  bool restKnown_ = false;
  bool waitForLift_ = false;  // the press outlived a resize: ignored until it lifts
  uint32_t screenGeneration_ = 0;
};

}  // namespace tw
