#pragma once
// The dragon's health and health bar, and its death: score, map icon,
// mission report and removal at the end of the frame.
#include "engine/scene/Component.h"
#include "engine/ui/Image.h"

namespace tw::game {

template <class V>
class DragonHealthT : public Component {
 public:
  float health = 100;
  Ref<Image> healthbar;
  Ref<GameObject> ShowupText;

  void GetDamage(float damage);
  void DisableText();
  bool dead() const { return isDead; }

  TW_REFLECT(DragonHealthT, Component) {
    TW_FIELD(health);
    TW_FIELD(healthbar);
    TW_FIELD(ShowupText);
    TW_FIELD(isDead);
    TW_OP(GetDamage);
    TW_OP(DisableText);
  }

 private:
  bool isDead = false;
  bool warnedBar = false;
};

}  // namespace tw::game
