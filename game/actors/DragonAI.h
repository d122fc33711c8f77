#pragma once
// The dragon's hunt: wakes when the player comes within 20 units, then faces
// the player, flies closer while farther than 9 units and attacks from nearer.
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class DragonAIT : public Component {
 public:
  Ref<Transform> target;
  Ref<GameObject> DragonFire;

  void onStart() override;
  void onUpdate() override;

  void EnableFire();
  void DisableFire();

  TW_REFLECT(DragonAIT, Component) {
    TW_FIELD(target);
    TW_FIELD(DragonFire);
    TW_FIELD(isInRange);
    TW_OP(EnableFire);
    TW_OP(DisableFire);
  }

 private:
  bool isInRange = false;
  Ref<Animator> anim;
  bool warnedGone = false;
};

}  // namespace tw::game
