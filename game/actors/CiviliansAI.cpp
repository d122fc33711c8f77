#include "game/actors/CiviliansAI.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/runtime/Engine.h"
#include "game/actors/Targets.h"
#include "game/actors/WaypointLoop.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void CiviliansAIT<V>::onStart() {
  deathAudio = gameObject().template getComponentInChildren<AudioSource>();
  myAudio = gameObject().template getComponent<AudioSource>();
  agent = gameObject().template getComponent<NavMeshAgent>();
  // Without a loop target is left empty, and onUpdate then does nothing.
  if (!takeLoop(path, startingPoint, points, gameObject())) {
    target.reset();
    return;
  }
  counter = startingPoint;
  target = points[static_cast<size_t>(counter)];
}

template <class V>
Animator* CiviliansAIT<V>::animator() const {
  return gameObject().template getComponentInChildren<Animator>();
}

template <class V>
void CiviliansAIT<V>::onUpdate() {
  NavMeshAgent* a = agent.get();
  Transform* to = target.get();
  if (!a || !a->enabled() || !to) return;
  a->setDestination(to->position());
}

template <class V>
void CiviliansAIT<V>::onTriggerEnter(Collider& other) {
  // The empty check keeps the index below from reaching into a list that has no points.
  if (!other.gameObject().compareTag("civilpoint") || points.empty()) return;
  counter = nextInLoop(counter, points.size());
  target = points[static_cast<size_t>(counter)];
}

// From 100, the first hit leaves 50 and calls Run, the second leaves 0 and calls Death. Later hits
// still lower health, but isDead holds back the flash and a second death.
template <class V>
void CiviliansAIT<V>::GetDamage() {
  if (!isDead) flashHit(gameObject());
  health -= 50;
  Log::info("Coming here to give damage ");
  if (health > 0) {
    Run();
  } else {
    Death();
  }
}

template <class V>
void CiviliansAIT<V>::Run() {
  if (AudioSource* s = myAudio.get()) s->playOneShot(scream);
  if (Animator* an = animator()) an->setBool("isRun", true);
  if (NavMeshAgent* a = agent.get()) a->isStopped = true;
  // Both delays count from the hit: the agent stands until 0.8, moves at speed 0.8, and slows to
  // 0.1 at 6.
  callLater("IncreaseSpeed", 0.8);
  callLater("EndRun", 6);
}

template <class V>
void CiviliansAIT<V>::IncreaseSpeed() {
  NavMeshAgent* a = agent.get();
  if (!a || !a->enabled()) return;
  a->isStopped = false;
  a->speed = 0.8f;
}

template <class V>
void CiviliansAIT<V>::EndRun() {
  if (Animator* an = animator()) an->setBool("isRun", false);
  if (NavMeshAgent* a = agent.get()) a->speed = 0.1f;
}

template <class V>
void CiviliansAIT<V>::Death() {
  if (isDead) return;
  target.reset();
  if (AudioSource* s = deathAudio.get()) s->playOneShot(death);
  Log::info("Coming here for death ");
  if (NavMeshAgent* a = agent.get(); a && a->enabled()) {
    a->isStopped = true;
    a->speed = 0;
    // A disabled agent makes an IncreaseSpeed still pending from an earlier hit return early, so
    // the body can't start moving again.
    a->setEnabled(false);
  }
  isDead = true;
  if (auto* body = gameObject().template getComponent<Rigidbody>()) body->setIsKinematic(true);
  if (Animator* an = animator()) {
    an->setBool("isRun", false);
    an->setTrigger("Dead");
  }
  // The delay keeps the object in the scene after the Dead trigger is set.
  engine().destroy(&gameObject(), 2.5);
}

template <class V>
void CiviliansAIT<V>::LeftFoot() {
  if (AudioSource* s = myAudio.get()) s->playOneShot(leftFootStep);
}

template <class V>
void CiviliansAIT<V>::RightFoot() {
  if (AudioSource* s = myAudio.get()) s->playOneShot(rightFootStep);
}

template class CiviliansAIT<Zyr>;

}  // namespace tw::game
