#pragma once
// A button: taps run its click listeners.
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace tw {

class Button : public Selectable, public PointerClickHandler {
 public:
  // Scene-bound calls ("onClick" in scene files) and code listeners.
  UiEvent<> onClick;

  // Runs the click listeners as a tap does: only while the button's object is
  // active in the hierarchy, the component enabled and the button
  // interactable; otherwise nothing happens. True when they ran.
  bool click();

  void onPointerClick(PointerEvent&) override { click(); }

  TW_REFLECT(Button, Selectable) {
    TW_FIELD(onClick);
    TW_OP(click);
  }
};

}  // namespace tw
