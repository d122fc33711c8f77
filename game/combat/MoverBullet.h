#pragma once
// A physical bullet (soldiers' guns): hurts only the player and disappears
// on the first trigger volume it enters.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class MoverBulletT : public Component {
 public:
  int Lifetime = 0;
  float Speed = 80;
  float damage = 10;
  TemplateRef collisionEffect;  // not used by the bullet

  void onCreate() override;
  void onTriggerEnter(Collider& other) override;

  TW_REFLECT(MoverBulletT, Component) {
    TW_FIELD(Lifetime);
    TW_FIELD(Speed);
    TW_FIELD(damage);
    TW_FIELD(collisionEffect);
  }
};

}  // namespace tw::game
