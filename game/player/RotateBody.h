#pragma once
// Spins its object about its own vertical axis, 400 degrees a second.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class RotateBodyT : public Component {
 public:
  static constexpr float kDegreesPerSecond = 400;
  void onUpdate() override;
  TW_REFLECT(RotateBodyT, Component) {}
};

}  // namespace tw::game
