#pragma once
// Spawns a short-lived explosion where its object stands (traffic cars).
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class EnableExpolosionT : public Component {
 public:
  TemplateRef Explosion;

  void EnableBlast();

  TW_REFLECT(EnableExpolosionT, Component) {
    TW_FIELD(Explosion);
    TW_OP(EnableBlast);
  }
};

}  // namespace tw::game
