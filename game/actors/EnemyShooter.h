#pragma once
// The soldier: turns to the player once in range, fires pairs of bullets at
// a steady cadence, may walk up to the player, and dies when its health runs
// out (score, objective group, death animation, removal 2 s later).
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Slider.h"

namespace tw::game {

template <class V>
class EnemyShooterT : public Component {
 public:
  bool isMoveable = false;
  bool lockToY = true;
  std::vector<Ref<Transform>> bulletSpawnLocation;
  Ref<Transform> target;
  TemplateRef bullet;
  Ref<Transform> mainCanvas;
  TemplateRef blast;
  Ref<GameObject> ShowupText;
  float fireRate = 0;
  float fireRateSound = 0;
  float enemyHealth = 150;
  float maxRange = 0;
  int score = 100;
  AssetRef<AudioClip> gunSound;
  Ref<Slider> healthSlider;
  Ref<Animator> anime;

  void onStart() override;
  void onUpdate() override;
  void onRootMotion() override;

  void ReduceEnemyHealth(float damage);
  void StopMovement();
  void DisableText();
  void AddScore();
  void Death();
  bool isDead() const { return dead; }

  TW_REFLECT(EnemyShooterT, Component) {
    TW_FIELD(isMoveable);
    TW_FIELD(lockToY);
    TW_FIELD(bulletSpawnLocation);
    TW_FIELD(target);
    TW_FIELD(bullet);
    TW_FIELD(mainCanvas);
    TW_FIELD(blast);
    TW_FIELD(ShowupText);
    TW_FIELD(fireRate);
    TW_FIELD(fireRateSound);
    TW_FIELD(enemyHealth);
    TW_FIELD(maxRange);
    TW_FIELD(score);
    TW_FIELD(gunSound);
    TW_FIELD(healthSlider);
    TW_FIELD(anime);
    TW_FIELD(nextFireTime);
    TW_FIELD(nextFireTimeSound);
    TW_FIELD(isInRange);
    TW_FIELD(dead);
    TW_OP(ReduceEnemyHealth);
    TW_OP(StopMovement);
    TW_OP(DisableText);
  }

 private:
  int muzzleCount() const;

  float nextFireTime = 0;
  float nextFireTimeSound = 0;
  Ref<AudioSource> audioSource;
  Vec3 playerPos{};
  bool isInRange = false;
  bool dead = false;
  bool warnedSlider = false;
};

}  // namespace tw::game
