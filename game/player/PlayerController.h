#pragma once
// The robot form's controller: the robot's walk (through the standard
// locomotion), its melee attacks and ground shooting mode, and the start of
// the transformations out of the robot form. Exactly one of PlayerController
// and PlaneController is enabled at a time; the death sequence disables both.
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/camera/RotateCam.h"
#include "game/combat/Strikes.h"

namespace tw {
// The header uses these types only as arguments of Ref, so a declaration is enough here. Code that
// calls into them has to include their own headers.
class Animator;
class CapsuleCollider;
class CharacterLocomotion;
class CharacterLocomotionInput;
class Rigidbody;
}  // namespace tw

namespace tw::game {

// Declared without a body because the player controller holds just a Ref to it. Both controllers
// of a pair share the same V.
template <class V>
class PlaneControllerT;

template <class V>
class PlayerControllerT : public Component, private Striker {
 public:
  // Of the look's pitch in ground shooting mode, what the upper body takes
  // (the gun arm on it takes the rest).
  static constexpr float kUpperBodyShareOfPitch = 0.5f;

  Ref<Transform> mainCam;
  Ref<GameObject> touchPannal;
  Ref<GameObject> crossHair;
  Ref<GameObject> gunMesh;
  std::vector<Ref<Transform>> bullets;
  Ref<GameObject> fireButton;
  Ref<GameObject> stompButton;
  Ref<Button> fireModeBtn;
  Ref<GameObject> missileButton;
  Ref<Transform> playerUperBody;
  Ref<Transform> playerUperArm;
  Ref<Transform> dumyUperRotation;
  std::vector<Ref<Transform>> camTargetObject;
  Vec3 uperBodyRotation{};
  Vec3 uperArmRotation{};
  float fireRate = 5;
  float fireRateSound = 0.2f;
  float missileRate = 2;
  Ref<GameObject> planeBtn;
  // Registered in the else branch of TW_REFLECT, unlike planeBtn above, which is registered for
  // both games.
  Ref<GameObject> planeOnlyBtn;  // game two
  Ref<GameObject> kickBtn;
  Ref<GameObject> punchBtn;
  Ref<GameObject> robotControlles;
  Ref<GameObject> planeControlles;
  Ref<GameObject> UIplaneControlles;  // game two
  TemplateRef missile;
  float camShakeBackSpeed = 0;
  Ref<GameObject> transformer;
  Ref<GameObject> planeTransformer;  // game two
  std::vector<Ref<GameObject>> disableControlles;
  AssetRef<Sprite> overRideSprite;
  AssetRef<AudioClip> stompSound;
  AssetRef<AudioClip> punchSound;
  AssetRef<AudioClip> kickSound;
  Ref<GameObject> stompObj;
  Ref<GameObject> stompParticles;
  AssetRef<AudioClip> leftFootStep;
  AssetRef<AudioClip> rightFootStep;
  Ref<AudioSource> gunLocked;
  Ref<GameObject> roboPlayer;
  // Typed with this controller's own V, so a camera script instantiated for the other game does
  // not fit here.
  Ref<RotateCamT<V>> camScript;
  Ref<GameObject> KickEffect;
  Ref<GameObject> punchEffect;
  AssetRef<AudioClip> tranformationsound;
  TemplateRef bomb;                          // game two
  std::vector<Ref<GameObject>> bombSpwaner;  // game two
  Ref<Transform> transAnimPosition;          // game two

  void onCreate() override;
  void onStart() override;
  void onEnable() override;
  void onUpdate() override;
  void onFixedStep() override;
  void onLateUpdate() override;

  // Transformations out of the robot form.
  void PlaneTransform();     // game one
  // This method and AirplaneTransform are registered where kGame is not 1, and PlaneTransform
  // where it is 1. A binding by registered name therefore has to match the game.
  void SharkTransform();     // game two
  void AirplaneTransform();  // game two
  void EnablePlaneButton();
  // Ground shooting mode and melee.
  void GroundShootingMode();
  void Stomping();
  void Kick();
  void Punch();
  void StompHit();
  void SoundStomp();
  void LeftFoot();
  void RightFoot();
  void BlastBomb();  // game two
  void DisableAllControlles();
  void EnableAllControlles();

  // For the plane form and tests.
  bool isTransforming() const { return transforming; }
  bool inShootingMode() const { return shootingMode; }
  bool airPlaneMode() const { return isAirPlaneMode; }
  // Assigns the flag and does nothing else: no transformation starts and no object is shown or
  // hidden by this call.
  void setAirPlaneMode(bool on) { isAirPlaneMode = on; }
  int gun() const { return currentGun; }
  // Null while bulletSpawnPoint refers to nothing, so callers must check the result. Ask again
  // rather than keep the raw pointer, because only the Ref can tell whether its object still
  // exists.
  Transform* bulletEmitter() const { return bulletSpawnPoint.get(); }

  TW_REFLECT(PlayerControllerT, Component) {
    TW_FIELD(mainCam);
    TW_FIELD(touchPannal);
    TW_FIELD(crossHair);
    TW_FIELD(gunMesh);
    TW_FIELD(bullets);
    TW_FIELD(fireButton);
    TW_FIELD(stompButton);
    TW_FIELD(fireModeBtn);
    TW_FIELD(missileButton);
    TW_FIELD(playerUperBody);
    TW_FIELD(playerUperArm);
    TW_FIELD(dumyUperRotation);
    TW_FIELD(camTargetObject);
    TW_FIELD(uperBodyRotation);
    TW_FIELD(uperArmRotation);
    TW_FIELD(fireRate);
    TW_FIELD(fireRateSound);
    TW_FIELD(missileRate);
    TW_FIELD(planeBtn);
    TW_FIELD(kickBtn);
    TW_FIELD(punchBtn);
    TW_FIELD(robotControlles);
    TW_FIELD(planeControlles);
    TW_FIELD(missile);
    TW_FIELD(camShakeBackSpeed);
    TW_FIELD(transformer);
    TW_FIELD(disableControlles);
    TW_FIELD(overRideSprite);
    TW_FIELD(stompSound);
    TW_FIELD(punchSound);
    TW_FIELD(kickSound);
    TW_FIELD(stompObj);
    TW_FIELD(stompParticles);
    TW_FIELD(leftFootStep);
    TW_FIELD(rightFootStep);
    TW_FIELD(gunLocked);
    TW_FIELD(roboPlayer);
    TW_FIELD(camScript);
    TW_FIELD(KickEffect);
    TW_FIELD(punchEffect);
    TW_FIELD(tranformationsound);
    // From here to currentGun the list holds private run-time state, not scene references. Code
    // that walks the reflected fields meets these values too.
    TW_FIELD(shootingMode);
    TW_FIELD(groundShooting);
    TW_FIELD(layerMask);
    TW_FIELD(nextFireTime);
    TW_FIELD(nextFireTimeSound);
    TW_FIELD(transforming);
    TW_FIELD(currentGun);
    TW_OP(EnablePlaneButton);
    TW_OP(GroundShootingMode);
    TW_OP(Stomping);
    TW_OP(Kick);
    TW_OP(Punch);
    TW_OP(StompHit);
    TW_OP(SoundStomp);
    TW_OP(LeftFoot);
    TW_OP(RightFoot);
    // PunchEffect and the ops after it up to Enable are private methods. Registration makes them
    // known by name although C++ callers outside the class cannot call them.
    TW_OP(PunchEffect);
    TW_OP(StopKick);
    TW_OP(StopPunch);
    TW_OP(UnStomp);
    TW_OP(DelayParticles);
    TW_OP(ActuallTransform);
    TW_OP(Enable);
    TW_OP(DisableAllControlles);
    TW_OP(EnableAllControlles);
    // A kGame other than 1 takes the else branch, whereas SharkControllerT tests for exactly 2.
    // The branch not taken is discarded at compile time, so its members are not registered for
    // that game.
    if constexpr (V::kGame == 1) {
      TW_OP(PlaneTransform);
    } else {
      TW_FIELD(planeOnlyBtn);
      TW_FIELD(UIplaneControlles);
      TW_FIELD(planeTransformer);
      TW_FIELD(isAirPlaneMode);
      TW_FIELD(bomb);
      TW_FIELD(bombSpwaner);
      TW_FIELD(transAnimPosition);
      TW_OP(SharkTransform);
      TW_OP(AirplaneTransform);
      TW_OP(BlastBomb);
    }
  }

 private:
  void setUpGun();
  void SetFireValue();
  void TouchSwipes();
  void GiveDamageOnEffects(float range);
  Routine KickDamage();
  Routine DestroyTraffic(GameObject* obj);
  void removeTraffic(GameObject& hit, GameObject& car) override;
  void StopKick();
  void StopPunch();
  void UnStomp();
  void DelayParticles();
  void PunchEffect();
  void ActuallTransform();
  void Enable();
  void startSharkTransform();
  void shake(float seconds, float amount);
  void releaseVirtual(const Ref<GameObject>& button);
  Transform* child(int i) const;

  bool shootingMode = false;
  bool groundShooting = false;
  Ref<CharacterLocomotionInput> tpu;
  Ref<CharacterLocomotion> tpc;
  Ref<PlaneControllerT<V>> planeController;
  Ref<Rigidbody> rb;
  Ref<CapsuleCollider> capsuleCollider;
  Ref<Animator> anime;
  RaycastHit hit;
  int layerMask = 513;
  float nextFireTime = 0;
  float nextFireTimeSound = 0;
  Ref<ParticleSystem> bulletFireRate;
  bool transforming = false;
  Ref<AudioSource> myAudio;
  Ref<ParticleSystem> muzzle;
  int currentGun = 0;
  Ref<Transform> bulletSpawnPoint;
  Ref<Transform> bulletGunPoint;
  bool isAirPlaneMode = false;  // game two
  std::vector<Collider*> overlap_;
  bool fetched_ = false;
  // The stored gun as it stood when the player was created, before the
  // mission director resets the choice.
  int storedGun_ = 0;
  bool gunRead_ = false;
};

}  // namespace tw::game
