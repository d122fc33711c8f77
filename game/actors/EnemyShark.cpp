#include "game/actors/EnemyShark.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "game/actors/Targets.h"
#include "game/actors/WaypointLoop.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void EnemySharkT<V>::onStart() {
  if (!takeLoop(path, startingPoint, points, gameObject())) {
    target.reset();
    return;
  }
  counter = startingPoint;
  target = points[static_cast<size_t>(counter)];
}

template <class V>
void EnemySharkT<V>::onUpdate() {
  Transform* to = target.get();
  if (!to) return;
  transform().lookAt(to->position());
  // The step goes along z, so the lookAt before it sets the direction.
  transform().translate(Vec3{0, 0, 1.5f * engine().time().deltaTime()});
}

template <class V>
void EnemySharkT<V>::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("waypoint") || points.empty()) return;
  counter = nextInLoop(counter, points.size());
  target = points[static_cast<size_t>(counter)];
}

template <class V>
void EnemySharkT<V>::GetDamage() {
  // Tested before Death sets isDead, so the killing hit flashes and later ones don't.
  if (!isDead) flashHit(gameObject());
  Death();
}

template <class V>
void EnemySharkT<V>::Death() {
  if (isDead || leaving(*this)) return;
  payScore<V>(engine(), 100, transform().position());
  showObject(AddText, true);
  // Hides the text at 1.3, before the shark is removed at 1.5.
  callLater("DisableText", 1.3);
  isDead = true;
  if constexpr (!isGameOne<V>) hideMapIcon(gameObject(), false);
  reportTargetGone<V>();
  engine().destroy(&gameObject(), 1.5);
}

template <class V>
void EnemySharkT<V>::DisableText() {
  showObject(AddText, false);
}

template <class V>
void EnemySharkT<V>::EndRun() {
  if (auto* a = gameObject().template getComponent<Animator>()) a->setBool("isRun", false);
}

// The template bodies are in this .cpp, so each variant in use needs its own instantiation here.
template class EnemySharkT<Qen>;
template class EnemySharkT<Zyr>;

}  // namespace tw::game
