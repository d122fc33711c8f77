#pragma once
// The standard third-person character locomotion and its input component.
// The input turns the cross-platform virtual input's "Horizontal" and
// "Vertical" axes into a move relative to the camera; the locomotion turns
// the character toward the move and walks it.
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class CharacterLocomotion : public Component {
 public:
  float moveSpeed = 3.0f;      // metres a second at full input
  float turnSpeed = 360.0f;    // degrees a second
  bool grounded = true;

  // The wanted move in world space for this frame, length up to 1.
  void move(Vec3 worldMove, bool jump = false);
  Vec3 lastMove() const { return move_; }
  void onUpdate() override;

  TW_REFLECT(CharacterLocomotion, Component) {
    TW_FIELD(moveSpeed);
    TW_FIELD(turnSpeed);
    TW_FIELD(grounded);
  }

 private:
  Vec3 move_{};
};

class CharacterLocomotionInput : public Component {
 public:
  bool takeHorizontalInput = true;
  Ref<Transform> cameraTransform;

  void onStart() override;
  void onUpdate() override;

  TW_REFLECT(CharacterLocomotionInput, Component) {
    TW_FIELD(takeHorizontalInput);
    TW_FIELD(cameraTransform);
  }

 private:
  Ref<CharacterLocomotion> locomotion_;
};

}  // namespace tw
