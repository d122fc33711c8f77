#pragma once
// The hostile shark: patrols a closed loop of waypoints and dies to one hit
// (score, pop-up, mission report, removal 1.5 s later).
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class EnemySharkT : public Component {
 public:
  Ref<Transform> path;
  int startingPoint = 0;
  Ref<GameObject> AddText;
  Ref<Transform> target;

  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(Collider& other) override;

  void GetDamage();
  void DisableText();
  void EndRun();
  bool dead() const { return isDead; }

  TW_REFLECT(EnemySharkT, Component) {
    TW_FIELD(path);
    TW_FIELD(startingPoint);
    TW_FIELD(AddText);
    TW_FIELD(target);
    TW_FIELD(counter);
    TW_FIELD(isDead);
    TW_OP(GetDamage);
    TW_OP(DisableText);
    TW_OP(EndRun);
  }

 private:
  void Death();

  std::vector<Ref<Transform>> points;
  int counter = 0;
  bool isDead = false;
};

}  // namespace tw::game
