#pragma once
// The plane form's controller: the shark in both games and, in game two, the
// airplane (the same component with isAirPlaneMode set). It flies the
// player's body without gravity, aims and fires the plane form's two guns,
// switches the underwater look in sea volumes, and runs the transformations
// back to the robot form.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Slider.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/camera/RotateCam.h"

namespace tw {
// Named here just as Ref arguments, so declarations are enough; the source file includes the full
// types.
class Animator;
class CapsuleCollider;
class CharacterLocomotion;
class CharacterLocomotionInput;
class Rigidbody;
}  // namespace tw

namespace tw::game {

// The two controllers refer to each other, and this declaration avoids a circular include.
template <class V>
class PlayerControllerT;

template <class V>
class PlaneControllerT : public Component {
 public:
  static constexpr float kStickThreshold = 0.8f;
  static constexpr float kPitchLimit = 50;
  static constexpr float kSharkBankLimit = 30;
  static constexpr float kAimLength = 1000;
  static constexpr float kFarClipInSea = 350;

  // The mesh that rolls in turns, apart from the player's root. AirplaneTransform points it at
  // child 2.
  Ref<Transform> planeBody;
  Ref<GameObject> robotBtn;
  Ref<GameObject> planeToRobotBtn;  // game two
  Ref<GameObject> robotControlles;
  Ref<GameObject> planeControlles;
  Ref<GameObject> AirPlaneControlles;  // game two
  Ref<GameObject> crossHair;
  Ref<Transform> mainCam;
  // Elements 0 and 1 are the two guns; further elements are not used.
  std::vector<Ref<ParticleSystem>> bullets;
  // Degrees per fixed step, not per second, so a change of the step length changes the turn rate.
  float rotationSpeedH = 1;
  float rotationSpeedV = 1;
  float moveSpeed = 500;
  // Rate at which the root levels out with no vertical input; multiplied by the step to give the
  // lerp fraction.
  float tiltBackSpeed = 5;
  float tiltSpeedMesh = 5;
  float tiltBackSpeedMesh = 5;
  Ref<Slider> planeSlider;
  Ref<GameObject> transformer;
  Ref<GameObject> planeTransformer;  // game two
  // Hidden when a transformation starts and shown again by the next onEnable.
  std::vector<Ref<GameObject>> disableControlles;
  Ref<GameObject> fireButton;
  Ref<GameObject> missileButton;
  Ref<AudioSource> fireAudio;
  Ref<AudioSource> flyAudio;
  Ref<GameObject> waterImage;
  Ref<GameObject> waterBubbles;
  Ref<GameObject> robotModeBtn;
  Ref<RotateCamT<V>> camScript;
  AssetRef<AudioClip> transformationsound;
  // Written by the player controller before this component is enabled. While set, bank skips the
  // shark's roll limit.
  bool isAirPlaneMode = false;           // game two
  Ref<GameObject> particlesEffectPlane;  // game two
  Ref<AudioSource> jetSource;            // game two
  Ref<Transform> transAnimPosition;      // game two

  void onEnable() override;
  void onDisable() override;
  void onFixedStep() override;
  void onUpdate() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  void RobotTransform();
  void RobotTransformPlane();  // game two
  void EnableRobotButton(int i);
  // Lets game one register the same operation name without an argument, where i has no effect.
  void EnableRobotButtonNoArg() { EnableRobotButton(0); }
  void PlaneForward(float inputValue);
  void ChangePlaneBody(GameObject* tar);  // game two
  void DisableAllControlles();
  void EnableAllControlles();

  // ClampAngle of the flight step: angles above 270 read as negative.
  static float ClampAngle(float angle);

  bool isTransforming() const { return transforming; }
  float throttle() const { return forwardInput; }
  // False until fetch has found a body, and again once that body is destroyed.
  bool hasBody() const { return rb.alive(); }

  TW_REFLECT(PlaneControllerT, Component) {
    TW_FIELD(planeBody);
    TW_FIELD(robotBtn);
    TW_FIELD(robotControlles);
    TW_FIELD(planeControlles);
    TW_FIELD(crossHair);
    TW_FIELD(mainCam);
    TW_FIELD(bullets);
    TW_FIELD(rotationSpeedH);
    TW_FIELD(rotationSpeedV);
    TW_FIELD(moveSpeed);
    TW_FIELD(tiltBackSpeed);
    TW_FIELD(tiltSpeedMesh);
    TW_FIELD(tiltBackSpeedMesh);
    TW_FIELD(planeSlider);
    TW_FIELD(transformer);
    TW_FIELD(disableControlles);
    TW_FIELD(fireButton);
    TW_FIELD(missileButton);
    TW_FIELD(fireAudio);
    TW_FIELD(flyAudio);
    TW_FIELD(waterImage);
    TW_FIELD(waterBubbles);
    TW_FIELD(robotModeBtn);
    TW_FIELD(camScript);
    TW_FIELD(transformationsound);
    TW_FIELD(airShooting);
    TW_FIELD(layerMask);
    TW_FIELD(forwardInput);
    TW_FIELD(transforming);
    TW_FIELD(farClipBeforeSea);
    TW_OP(RobotTransform);
    TW_OP(PlaneForward);
    TW_OP(EnableBody);
    TW_OP(ActuallTransform);
    TW_OP(ChangeCapsule);
    TW_OP(Enable);
    TW_OP(DisableAllControlles);
    TW_OP(EnableAllControlles);
    if constexpr (V::kGame == 1) {
      r.op("EnableRobotButton", &ReflectSelf::EnableRobotButtonNoArg);
    } else {
      TW_FIELD(planeToRobotBtn);
      TW_FIELD(AirPlaneControlles);
      TW_FIELD(planeTransformer);
      TW_FIELD(isAirPlaneMode);
      TW_FIELD(particlesEffectPlane);
      TW_FIELD(jetSource);
      TW_FIELD(transAnimPosition);
      TW_OP(RobotTransformPlane);
      TW_OP(EnableRobotButton);
      TW_OP(ChangePlaneBody);
      TW_OP(EnablePlane);
    }
  }

 private:
  template <class W>
  friend class PlayerControllerT;

  // A return to the robot: which body leaves, the effect played backwards
  // over the player, the shark's camera swing, and when the effect's parts
  // and the robot come back.
  struct FormReturn {
    int body;
    GameObject* effect;
    bool shark;
    double bodyAt, arriveAt;
  };
  void beginReturn(const FormReturn& r);
  void fetch();
  void aim();
  // Ends the bullet stream: both emitters and the gun sound.
  void stopGuns();
  void bank(float direction);
  void EnableBody();
  void ActuallTransform();
  void ChangeCapsule();
  void Enable();
  void EnablePlane();
  void releaseVirtual(const Ref<GameObject>& button);
  Transform* playerChild(int i) const;
  bool sharkBodyShown() const;

  Ref<CharacterLocomotionInput> tpu;
  Ref<CharacterLocomotion> tpc;
  Ref<PlayerControllerT<V>> playerController;
  Ref<Animator> anime;
  Ref<Rigidbody> rb;
  Ref<CapsuleCollider> capsuleCollider;
  bool airShooting = false;
  RaycastHit hit;
  int layerMask = 513;
  float forwardInput = 0;
  bool transforming = false;
  Ref<AudioSource> myAudio;
  // The main camera's far clip from before it went under water, put back
  // when it comes out (below 0: not under water).
  float farClipBeforeSea = -1;
};

}  // namespace tw::game
