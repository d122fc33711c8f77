#pragma once
// An on/off switch: taps flip it; its check mark shows while it is on.
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace tw {

class Toggle : public Selectable, public PointerClickHandler {
 public:
  // The check mark: enabled while on.
  Ref<Graphic> graphic;
  // Called with the new state each time it changes.
  UiEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on) { set(on, true); }
  void setIsOnWithoutNotify(bool on) { set(on, false); }

  void onCreate() override { updateVisual(); }
  void onPointerClick(PointerEvent&) override {
    if (isInteractable()) setIsOn(!isOn_);
  }

  TW_REFLECT(Toggle, Selectable) {
    TW_FIELD(graphic);
    TW_FIELD(onValueChanged);
    r.property("isOn", &Toggle::isOn, &Toggle::setIsOn, true);
  }

 private:
  void set(bool on, bool notify);
  void updateVisual();

  bool isOn_ = true;
};

}  // namespace tw
