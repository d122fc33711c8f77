/*
 * Keeps the walk (points, counter, target) apart from the hit state (health, isDead); the two meet
 * in Death, which empties target.
 */
#pragma once
// Game two's civilians: walk a loop of points on a navigation agent, scream
// and run at the first hit, die at the second. Bystanders: no score, no
// mission.
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class CiviliansAIT : public Component {
 public:
  Ref<Transform> path;
  // Index into points of the first point to walk to.
  int startingPoint = 0;
  AssetRef<AudioClip> leftFootStep;
  AssetRef<AudioClip> rightFootStep;
  AssetRef<AudioClip> scream;
  AssetRef<AudioClip> death;
  Ref<AudioSource> deathAudio;

  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(Collider& other) override;

  void GetDamage();
  void LeftFoot();
  void RightFoot();
  void IncreaseSpeed();
  void EndRun();
  bool dead() const { return isDead; }
  // Null when no loop was taken, and again after death.
  Transform* currentPoint() const { return target.get(); }

  // counter, target, health and isDead are reflected although private; points, agent and myAudio
  // are not, as onStart looks them up.
  TW_REFLECT(CiviliansAIT, Component) {
    TW_FIELD(path);
    TW_FIELD(startingPoint);
    TW_FIELD(leftFootStep);
    TW_FIELD(rightFootStep);
    TW_FIELD(scream);
    TW_FIELD(death);
    TW_FIELD(deathAudio);
    TW_FIELD(counter);
    TW_FIELD(target);
    TW_FIELD(health);
    TW_FIELD(isDead);
    TW_OP(GetDamage);
    TW_OP(LeftFoot);
    TW_OP(RightFoot);
    // Run passes IncreaseSpeed and EndRun to callLater as strings, so a rename must change those
    // strings as well.
    TW_OP(IncreaseSpeed);
    TW_OP(EndRun);
  }

 private:
  void Run();
  void Death();
  Animator* animator() const;

  std::vector<Ref<Transform>> points;
  Ref<NavMeshAgent> agent;
  // Index of target within points; the two are changed together.
  int counter = 0;
  Ref<Transform> target;
  float health = 100;
  bool isDead = false;
  Ref<AudioSource> myAudio;
};

}  // namespace tw::game
