#pragma once
// Game two's shark body: a gravity switch bound in the scene.
#include "engine/scene/Component.h"

namespace tw {
class Rigidbody;
}  // namespace tw

namespace tw::game {

template <class V>
class SharkControllerT : public Component {
 public:
  void onStart() override;
  void ChangeGround();

  TW_REFLECT(SharkControllerT, Component) {
    if constexpr (V::kGame == 2) {
      TW_FIELD(isGrounded);
      TW_OP(ChangeGround);
    }
  }

 private:
  Ref<Rigidbody> rb;
  bool isGrounded = false;
};

}  // namespace tw::game
