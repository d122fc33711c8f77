#include "game/player/SharkController.h"

#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void SharkControllerT<V>::onStart() {
  rb = gameObject().template getComponent<Rigidbody>();
}

template <class V>
void SharkControllerT<V>::ChangeGround() {
  if constexpr (!isGameOne<V>) {
    isGrounded = !isGrounded;
    if (!rb) rb = gameObject().template getComponent<Rigidbody>();
    rb.with("SharkController.rb.useGravity", [this](Rigidbody& b) { b.setUseGravity(isGrounded); });
  }
}

template class SharkControllerT<Qen>;
template class SharkControllerT<Zyr>;

}  // namespace tw::game
