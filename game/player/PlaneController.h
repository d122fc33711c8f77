#pragma once
// The plane form's controller (shark and, in game two, airplane).
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class PlaneControllerT : public Component {
 public:
  TW_REFLECT(PlaneControllerT, Component) {}
};

}  // namespace tw::game
