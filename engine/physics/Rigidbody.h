#pragma once
// A simulated body. Every collision shape on its object and on its children
// (down to a child with a body of its own) moves with it. Forces gather
// until the next physics step; the step writes the pose back to the
// transform, and a transform moved by game code moves the body.
#include "engine/math/Quat.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

class PhysicsWorld;

enum class ForceMode {
  Force,           // velocity change force · dt / mass
  Acceleration,    // force · dt
  Impulse,         // force / mass
  VelocityChange,  // force
};

enum class RigidbodyInterpolation { None, Interpolate };

// Bits of Rigidbody::constraints; axes are world axes.
enum RigidbodyConstraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;
  // How many bodies have been made so far: whoever caches which object holds
  // a body looks again when this grows.
  static uint64_t madeCount();

  float mass() const { return mass_; }
  void setMass(float m);
  // Linear drag: each step the velocity is multiplied by 1 / (1 + drag · dt).
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  // Kinematic bodies follow their transforms (or movePosition) and push
  // dynamic ones; gravity, forces and velocities do not move them.
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool on);
  RigidbodyInterpolation interpolation() const { return interpolation_; }
  void setInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }
  int constraints() const { return constraints_; }
  void setConstraints(int bits);
  bool freezeRotation() const { return (constraints_ & kFreezeRotation) == kFreezeRotation; }
  void setFreezeRotation(bool on);

  // Metres a second, and radians a second about each world axis.
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 w);
  // Velocity of the body's material at a world point.
  Vec3 pointVelocity(Vec3 worldPoint) const;

  // The simulated pose of the object (not of the centre of mass).
  Vec3 position() const;
  Quat rotation() const;
  Vec3 worldCenterOfMass() const;
  // The pose to draw: between the last two steps when interpolating, the
  // simulated pose otherwise. Never changes the simulation.
  Vec3 interpolatedPosition() const;
  Quat interpolatedRotation() const;

  // Forces gather and apply at the next step; see ForceMode.
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  // A push away from `centre`: from the body's shape point nearest the centre
  // (its centre of mass when the centre lies inside it), along the line from
  // centre − (0, upwardsModifier, 0), of size force · (1 − distance / radius),
  // at that point. A radius of 0 reaches everywhere at full force.
  void addExplosionForce(float force, Vec3 centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  // Kinematic bodies: move there during the next step, pushing what is in
  // the way. Dynamic bodies: a teleport.
  void movePosition(Vec3 p);
  void moveRotation(Quat q);
  // Puts the body there at once, keeping its velocity.
  void teleport(Vec3 p);
  void teleport(Vec3 p, Quat q);

  bool isSleeping() const;
  void wakeUp();
  void sleep();

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(Rigidbody, Component) {
    r.property("mass", &Rigidbody::mass, &Rigidbody::setMass, true);
    r.property("drag", &Rigidbody::drag, &Rigidbody::setDrag, true);
    r.property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag, true);
    r.property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity, true);
    r.property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic, true);
    r.property("interpolation", &Rigidbody::interpolation, &Rigidbody::setInterpolation, true);
    r.property("constraints", &Rigidbody::constraints, &Rigidbody::setConstraints, true);
    r.property("freezeRotation", &Rigidbody::freezeRotation, &Rigidbody::setFreezeRotation, true);
    r.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity, true);
    r.property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity,
               true);
  }

 private:
  friend class PhysicsWorld;

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
  int constraints_ = kFreezeNone;
  // Until the body is in the world.
  Vec3 velocity_{};
  Vec3 angularVelocity_{};

  // Gathered for the next step.
  Vec3 force_{};           // newtons, applied over the step
  Vec3 torque_{};          // newton metres, over the step
  Vec3 deltaV_{};          // metres a second
  Vec3 deltaW_{};          // radians a second
  Vec3 angularImpulse_{};  // through the inertia at the step
  bool hasMoveTarget_ = false;
  Vec3 movePosition_{};
  bool hasMoveRotation_ = false;
  Quat moveRotation_{};

  PhysicsWorld* world_ = nullptr;
  int slot_ = -1;
};

}  // namespace tw
