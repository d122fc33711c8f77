#pragma once
// The standard third-person character locomotion and its input component.
//
// The locomotion walks a capsule body: the Rigidbody and CapsuleCollider on
// its own object. Each physics step it tests the ground under the capsule
// (a walkable surface is one no steeper than `maxSlopeAngle`), drives the
// body's horizontal velocity toward the wanted move along that surface, lets
// gravity take the vertical, lifts the body onto steps up to `stepHeight`,
// slides along walls instead of pushing into them, and turns the character
// toward the move. It writes the animation controller's movement values
// "Forward" (0..1), "Turn" (−1..1) and the flag "OnGround" when the
// controller has them, so the walk plays with its foot events.
//
// A kinematic body is held still (the director holds the player that way in
// dialogs); an object without a body is moved through its transform.
//
// The input component turns the cross-platform virtual input's "Horizontal"
// and "Vertical" axes into a move relative to the camera's heading. With
// `takeHorizontalInput` cleared it ignores "Horizontal" and walks forward
// along the camera's heading at |Vertical|, at most 0.6.
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class Rigidbody;
class CapsuleCollider;
class Animator;

class CharacterLocomotion : public Component {
 public:
  float moveSpeed = 3.0f;       // metres a second at full input
  float turnSpeed = 360.0f;     // degrees a second
  float acceleration = 20.0f;   // metres a second per second toward the wanted speed
  float maxSlopeAngle = 45.0f;  // steepest walkable ground, degrees
  float stepHeight = 0.6f;      // highest step climbed, metres (a third of the default capsule)
  float groundCheckDistance = 0.15f;  // how far below the capsule the ground still counts
  int groundLayers = ~(1 << 2);       // layer 2 holds volumes that are not ground
  bool grounded = true;

  // The wanted move in world space for this frame, length up to 1.
  void move(Vec3 worldMove, bool jump = false);
  Vec3 lastMove() const { return move_; }
  // The normal of the ground last stood on.
  Vec3 groundNormal() const { return groundNormal_; }

  void onStart() override;
  void onFixedStep() override;
  void onUpdate() override;
  void onDisable() override;

  TW_REFLECT(CharacterLocomotion, Component) {
    TW_FIELD(moveSpeed);
    TW_FIELD(turnSpeed);
    TW_FIELD(acceleration);
    TW_FIELD(maxSlopeAngle);
    TW_FIELD(stepHeight);
    TW_FIELD(groundCheckDistance);
    TW_FIELD(groundLayers);
    TW_FIELD(grounded);
  }

 private:
  void fetch();
  // The capsule's bottom, centre line radius and half height, in world space.
  bool capsuleFrame(Vec3& bottom, float& radius, float& height) const;
  bool probeGround(Vec3 bottom, float radius, float height, RaycastHit& hit);
  // A ray that skips trigger shapes and the character's own shapes.
  bool solidRay(Vec3 origin, Vec3 dir, float length, RaycastHit& hit);
  Vec3 slideAlongWalls(Vec3 bottom, float radius, float height, Vec3 velocity);
  bool tryStepUp(Vec3 bottom, float radius, Vec3 horizontal);
  void turnToward(Vec3 flat, float dt);
  void writeAnimator();

  Vec3 move_{};
  Vec3 groundNormal_{0, 1, 0};
  float forwardAmount_ = 0;
  float turnAmount_ = 0;
  Ref<Rigidbody> body_;
  Ref<CapsuleCollider> capsule_;
  Ref<Animator> animator_;
  bool fetched_ = false;
};

class CharacterLocomotionInput : public Component {
 public:
  bool takeHorizontalInput = true;
  Ref<Transform> cameraTransform;

  // Forward amount while horizontal input is ignored.
  static constexpr float kForwardOnlyLimit = 0.6f;

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;

  // The move that the virtual axes ask for, relative to the camera's heading.
  Vec3 wantedMove() const;

  TW_REFLECT(CharacterLocomotionInput, Component) {
    TW_FIELD(takeHorizontalInput);
    TW_FIELD(cameraTransform);
  }

 private:
  Ref<CharacterLocomotion> locomotion_;
};

}  // namespace tw
