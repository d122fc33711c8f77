#pragma once
// The dragon's bazooka: one missile from each muzzle per volley.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class DragonWithBazookaT : public Component {
 public:
  std::vector<Ref<Transform>> muzzle;
  TemplateRef bazooka;

  void FireMissile();

  TW_REFLECT(DragonWithBazookaT, Component) {
    TW_FIELD(muzzle);
    TW_FIELD(bazooka);
    TW_OP(FireMissile);
  }
};

}  // namespace tw::game
