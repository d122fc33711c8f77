#include "game/combat/CarDamage.h"

#include "engine/animation/Animation.h"
#include "engine/particles/ParticleSystem.h"
#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void CarDamageT<V>::onStart() {
  for (BoxCollider* b : gameObject().template getComponentsInChildren<BoxCollider>())
    bxc.emplace_back(b);
  for (Rigidbody* b : gameObject().template getComponentsInChildren<Rigidbody>())
    rb.emplace_back(b);
}

namespace {

// Effects under a car (particles and what lies under them, additive glows
// and flames) keep their look when it is wrecked.
bool isEffect(const MeshRenderer& m, const GameObject& car) {
  if (const Material* mat = m.material(); mat && mat->blend == Material::Blend::Additive)
    return true;
  for (const Transform* t = &m.transform(); t; t = t->parent()) {
    if (t->gameObject().getComponent<ParticleSystem>()) return true;
    if (&t->gameObject() == &car) break;
  }
  return false;
}

}  // namespace

template <class V>
void CarDamageT<V>::ReduceCarHealth(float damage) {
  if (!dead) flashHit(gameObject());
  health -= damage;
  if (health <= 0 && !dead && !leaving(*this)) wreck();
}

template <class V>
void CarDamageT<V>::wreck() {
  dead = true;
  Engine& e = engine();
  Transform& self = transform();
  spawnFor(e, blast, self.position(), self.rotation(), 2);
  hideMapIcon(gameObject(), true);
  if (auto* clip = gameObject().template getComponent<Animation>()) clip->play();
  for (auto& b : bxc)
    if (BoxCollider* c = b.get()) c->setEnabled(true);
  for (auto& b : rb)
    if (Rigidbody* body = b.get()) body->setIsKinematic(false);
  for (auto& r : carMesh)
    if (MeshRenderer* m = r.get()) m->setMaterial(destoryedMaterial);
  // The whole car reads as wrecked: every renderer under its body, the
  // parts its look adds included, not only those the scene lists.
  if (destoryedMaterial)
    for (MeshRenderer* m : gameObject().template getComponentsInChildren<MeshRenderer>(true))
      if (!isEffect(*m, gameObject())) m->setMaterial(destoryedMaterial);
  e.destroy(&gameObject(), 1.6);
  // The root leaves its objective group at once, so the director's check
  // no longer counts it.
  if (Transform* root = self.parent()) {
    if (root->parent()) root->detachFromParent();
  }
  if (!forEnvironment) {
    payScore<V>(e, 100, self.position());
    showObject(ShowupText, true);
  }
  callLater("DisableText", 1.2);
  reportTargetGone<V>();
}

template <class V>
void CarDamageT<V>::DisableText() {
  showObject(ShowupText, false);
}

template class CarDamageT<Qen>;
template class CarDamageT<Zyr>;

}  // namespace tw::game
