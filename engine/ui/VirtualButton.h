#pragma once
// An on-screen button of the cross-platform virtual input: while a finger
// holds it, the named button of Engine::input().virtualInput() is held
// ("FireBullets", "FireMissile").
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/PointerEvents.h"

namespace tw {

class VirtualButton : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  std::string buttonName;

  // Holds the named button (pressed in this frame if it was up).
  void Press();
  // The released state: lets go of the named button, whoever pressed it.
  void Release();
  // Held through this component now.
  bool pressed() const { return held_; }

  void onPointerDown(PointerEvent&) override { Press(); }
  void onPointerUp(PointerEvent&) override { Release(); }
  // A control that goes away lets go of what it held, so no button stays
  // down behind a hidden control.
  void onDisable() override;

  TW_REFLECT(VirtualButton, Component) {
    TW_FIELD(buttonName);
    TW_OP(Press);
    TW_OP(Release);
  }

 private:
  bool held_ = false;
};

}  // namespace tw
