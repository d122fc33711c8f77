#pragma once
// A marker with no behaviour.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class DestroyPlayerT : public Component {
 public:
  TW_REFLECT(DestroyPlayerT, Component) {}
};

}  // namespace tw::game
