#pragma once
// The robot form's controller. Exactly one of PlayerController and
// PlaneController is enabled at a time; the death sequence disables both.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class PlayerControllerT : public Component {
 public:
  TW_REFLECT(PlayerControllerT, Component) {}
};

}  // namespace tw::game
