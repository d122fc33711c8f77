#include "game/actors/EnemyShooter.h"

#include <algorithm>

#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void EnemyShooterT<V>::onStart() {
  audioSource = gameObject().template getComponent<AudioSource>();
  if (auto* a = gameObject().template getComponent<Animator>()) {
    anime = a;
    a->setBool("Shoot", true);
  }
  if (bulletSpawnLocation.size() < 2) {
    Log::error(gameObject().path() + ": soldier has " + std::to_string(bulletSpawnLocation.size()) +
               " muzzles of two; it fires from those it has");
  }
  callLater("StopMovement", 7);
}

// Three entries give 2, one gives 1 and an empty list gives 0, so the muzzle loops cannot index
// past the list.
template <class V>
int EnemyShooterT<V>::muzzleCount() const {
  return static_cast<int>(std::min<size_t>(bulletSpawnLocation.size(), 2));
}

template <class V>
void EnemyShooterT<V>::onRootMotion() {
  if (Animator* a = anime.get()) {
    transform().translate(Vec3{0, 0, a->getFloat("WalkSpeed") * engine().time().deltaTime()});
  }
}

template <class V>
void EnemyShooterT<V>::onUpdate() {
  Transform* who = target.get();
  if (!who) return;
  Transform& self = transform();
  Vec3 at = who->position();
  playerPos = at - self.position();
  float d2 = playerPos.sqrLength();
  // maxRange is held against the squared distance: a value of 400 reaches 20 units.
  isInRange = d2 < maxRange;
  if (!isInRange || dead) return;
  Animator* a = anime.get();
  if (a) a->setBool("Shoot", true);
  if (Transform* c = mainCanvas.get()) c->lookAt(at);
  self.lookAt(at);
  if (isMoveable) {
    // Squared as well: the soldier walks at 1.1 units per second until it is 5 units away, then
    // stands in its firing pose.
    if (d2 > 25) {
      self.translate(Vec3{0, 0, 1.1f * engine().time().deltaTime()});
      if (a) a->setBool("Fire", false);
    } else if (a) {
      a->setBool("Fire", true);
    }
  }
  if (lockToY) self.setEulerAngles({0, self.eulerAngles().y, 0});
  const int n = muzzleCount();
  // The muzzles aim after the body has turned and lost its pitch, so they still point up or down
  // at the target when lockToY keeps the body upright.
  for (int i = 0; i < n; ++i)
    if (Transform* m = bulletSpawnLocation[static_cast<size_t>(i)].get()) m->lookAt(at);
  const float clock = static_cast<float>(engine().time().time());
  if (clock > nextFireTime + fireRate) {
    nextFireTime = clock;
    if (GameObject* t = bullet.get()) {
      for (int i = 0; i < n; ++i)
        if (Transform* m = bulletSpawnLocation[static_cast<size_t>(i)].get())
          engine().spawn(t, m->position(), m->rotation());
    }
    // Adds a second interval to the one in the test, so volleys come just over two fireRate apart:
    // at 0.5, a shot at 10.0 stores 10.5 and the next waits until the clock passes 11.0. The sound
    // timer below works the same way.
    nextFireTime += fireRate;
  }
  if (clock > nextFireTimeSound + fireRateSound) {
    nextFireTimeSound = clock;
    if (AudioSource* s = audioSource.get()) s->playOneShot(gunSound);
    nextFireTimeSound += fireRateSound;
  }
}

template <class V>
void EnemyShooterT<V>::ReduceEnemyHealth(float damage) {
  if (!dead) flashHit(gameObject());
  enemyHealth -= damage;
  if (Slider* s = healthSlider.get()) {
    s->setValue(enemyHealth);
  } else if (!warnedSlider) {
    warnedSlider = true;
    Log::error(gameObject().path() + ": soldier has no health bar to show its health");
  }
  if (enemyHealth <= 0 && !dead && !leaving(*this)) {
    // Set before the payout, so hits during the 2 s until removal neither score nor report again;
    // it also ends the aiming and firing in onUpdate.
    dead = true;
    hideMapIcon(gameObject(), false);
    AddScore();
    if (Transform* c = mainCanvas.get()) c->gameObject().setActive(false);
    Death();
  }
}

template <class V>
void EnemyShooterT<V>::AddScore() {
  payScore<V>(engine(), score, transform().position());
  showObject(ShowupText, true);
  callLater("DisableText", 2);
}

template <class V>
void EnemyShooterT<V>::Death() {
  // Leaves its parent before the report goes out, so that a count of the group no longer includes
  // it.
  transform().detachFromParent();
  reportTargetGone<V>();
  if (Animator* a = anime.get()) a->setTrigger("Dead");
  spawnFor(engine(), blast, transform().position(), transform().rotation(), 2);
  engine().destroy(&gameObject(), 2);
}

template <class V>
void EnemyShooterT<V>::StopMovement() {
  if (Animator* a = anime.get()) a->setBool("Shoot", false);
}

template <class V>
void EnemyShooterT<V>::DisableText() {
  showObject(ShowupText, false);
}

template class EnemyShooterT<Qen>;
template class EnemyShooterT<Zyr>;

}  // namespace tw::game
