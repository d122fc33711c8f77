#pragma once
// A physical missile: launched with one impulse, it damages what it strikes
// by tag, throws every body within 4 units away and removes itself.
#include <vector>

#include "engine/core/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Component.h"
#include "game/combat/Strikes.h"

namespace tw::game {

template <class V>
class MissileMoverT : public Component, private Striker {
 public:
  int Lifetime = 0;
  float Speed = 80;
  float damage = 10;
  TemplateRef collisionEffect;

  void onCreate() override;
  void onContactEnter(const Contact& contact) override;

  Routine DestroyTraffic(GameObject* obj);

  TW_REFLECT(MissileMoverT, Component) {
    TW_FIELD(Lifetime);
    TW_FIELD(Speed);
    TW_FIELD(damage);
    TW_FIELD(collisionEffect);
  }

 private:
  void removeTraffic(GameObject& hit, GameObject& car) override;
  void blastPush();

  std::vector<Collider*> reached;
};

// The projectiles' launch: removal after `Lifetime` seconds and one impulse
// of `Speed` along the own forward axis.
void launchProjectile(Component& self, int lifetime, float speed);

}  // namespace tw::game
