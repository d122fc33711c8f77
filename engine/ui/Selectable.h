#pragma once
// Base of the interface elements a player can operate (buttons, sliders,
// toggles): the interactable flag and the pressed state a drawing layer tints.
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"

namespace tw {

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  bool interactable = true;
  // The graphic a drawing layer tints by state; usually the element's own.
  Ref<Graphic> targetGraphic;

  // What a tap needs: the flag, an enabled component, an active object.
  bool isInteractable() const { return interactable && isActiveAndEnabled(); }
  // Held down by a pointer now.
  bool isPressed() const { return pressed_ && isInteractable(); }

  void onPointerDown(PointerEvent&) override {
    if (isInteractable()) pressed_ = true;
  }
  void onPointerUp(PointerEvent&) override { pressed_ = false; }
  void onDisable() override { pressed_ = false; }

  TW_REFLECT(Selectable, Component) {
    TW_FIELD(interactable);
    TW_FIELD(targetGraphic);
  }

 private:
  bool pressed_ = false;
};

// Whether setting a value should tell listeners and touch other objects: not
// while the object is still data (being loaded or copied, or a template).
bool isLiveElement(const Component& c);

}  // namespace tw
