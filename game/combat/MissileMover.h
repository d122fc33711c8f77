#pragma once
// A physical missile: launched with one impulse, it damages what it strikes
// by tag, throws every body within 4 units away and removes itself.
#include <vector>

#include "engine/core/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class MissileMoverT : public Component {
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
  void strike(GameObject& other);
  void crashTraffic(GameObject& hit, bool blastBelow);
  void blastPush();

  std::vector<Collider*> reached;
};

// The projectiles' launch: removal after `Lifetime` seconds and one impulse
// of `Speed` along the own forward axis.
void launchProjectile(Component& self, int lifetime, float speed);

}  // namespace tw::game
