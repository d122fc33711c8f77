#include "game/combat/Barrels.h"

#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void BarrelsT<V>::onStart() {
  for (Rigidbody* b : gameObject().template getComponentsInChildren<Rigidbody>())
    rb.emplace_back(b);
}

template <class V>
void BarrelsT<V>::Destroy() {
  // A group blown up again keeps its earliest removal time.
  if (leaving(*this)) return;
  for (auto& b : rb)
    if (Rigidbody* body = b.get()) body->setIsKinematic(false);
  if (auto* own = gameObject().template getComponent<Rigidbody>()) own->setIsKinematic(false);
  if (GameObject* fire = InsideFire.get()) {
    fire->setActive(true);
    // Removed by its own call, so the fire also goes when it is not a child of the group.
    engine().destroy(fire, 3);
  }
  engine().destroy(&gameObject(), 3);
  // Has to stay below the 3 s of the removal, so that the report goes out while the group still
  // exists.
  callLater("DelayUpdate", 2.1);
}

template <class V>
void BarrelsT<V>::DelayUpdate() {
  reportTargetGone<V>();
}

template class BarrelsT<Qen>;
template class BarrelsT<Zyr>;

}  // namespace tw::game
