#pragma once
// A particle gun's damage: every report that its particles hit an object
// deals damage by that object's tag and moves the impact effect to the hit,
// where it plays with its sound, if its object carries one.
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "game/combat/Strikes.h"

namespace tw::game {

template <class V>
class BulletScriptT : public Component, private Striker {
 public:
  float damage = 0;
  Ref<ParticleSystem> hitEffect;
  bool isDragon = false;

  void onStart() override;
  void onParticleHit(GameObject& other) override;

  void DelayDamage() { once = false; }
  void DelayDamage1() { once1 = false; }

  TW_REFLECT(BulletScriptT, Component) {
    TW_FIELD(damage);
    TW_FIELD(hitEffect);
    TW_FIELD(isDragon);
    TW_FIELD(once);
    TW_FIELD(once1);
    TW_OP(DelayDamage);
    TW_OP(DelayDamage1);
  }

 private:
  void setUp();
  bool mayHurtPlayer() override;
  bool mayHurtDragon() override;
  void removeTraffic(GameObject&, GameObject&) override {}

  Ref<ParticleSystem> part;
  // Kept for the emitter's life and refilled in place: a hit report
  // allocates nothing once the list has grown to the busiest burst.
  std::vector<ParticleCollisionEvent> collisionEvents;
  bool ready = false;
  bool once = false;
  bool once1 = false;
};

}  // namespace tw::game
