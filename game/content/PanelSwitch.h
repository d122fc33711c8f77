#pragma once
// Shows and hides panels from scene buttons.
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace tw::game {

class PanelSwitch : public Component {
 public:
  void Open(GameObject* panel) {
    if (panel) panel->setActive(true);
  }
  void Close(GameObject* panel) {
    if (panel) panel->setActive(false);
  }
  TW_REFLECT(PanelSwitch, Component) {
    TW_OP(Open);
    TW_OP(Close);
  }
};

}  // namespace tw::game
