#include "game/player/PlayerController.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/runtime/Engine.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "engine/standard/TrafficCar.h"
#include "engine/ui/Image.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/camera/SmoothMouseLook.h"
#include "game/combat/BulletScript.h"
#include "game/combat/ShakeObject.h"
#include "game/core/Variant.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerParts.h"

namespace tw::game {

using player::show;

namespace {
// Radius of a sphere around the player's position, so a kick also reaches targets behind the
// robot.
constexpr float kMeleeRange = 2.5f;
constexpr float kStompRange = 4.0f;
constexpr float kMeleeDamage = 150;
constexpr float kPushForce = 250;
constexpr float kPushUpwards = 3;
constexpr float kAimLength = 1000;
// Degrees between view and gun beyond which the gun gives up the aim point; see the end of
// onFixedStep.
constexpr float kGunRealignAngle = 80;

// Builds the variant's component name for log messages, so an error names the class that is really
// missing.
template <class V>
std::string prefixed(std::string_view base) {
  return std::string(V::kClassPrefix) + std::string(base);
}
}  // namespace

template <class V>
Transform* PlayerControllerT<V>::child(int i) const {
  return player::childAt(&transform(), i);
}

template <class V>
void PlayerControllerT<V>::onCreate() {
  storedGun_ = engine().prefs().getInt(V::Keys::currentGun);
  gunRead_ = true;
}

// Can also be called by a transformation that comes before the engine's own start; fetched_ tells
// the two cases apart.
template <class V>
void PlayerControllerT<V>::onStart() {
  GameObject& o = gameObject();
  tpu = o.getComponent<CharacterLocomotionInput>();
  tpc = o.getComponent<CharacterLocomotion>();
  planeController = o.template getComponent<PlaneControllerT<V>>();
  rb = o.getComponent<Rigidbody>();
  capsuleCollider = o.getComponent<CapsuleCollider>();
  anime = o.getComponent<Animator>();
  myAudio = o.getComponent<AudioSource>();
  fetched_ = true;
  // One buffer is reused for the melee queries; the reserve avoids growth until a query returns
  // more than 64 colliders.
  overlap_.reserve(64);
  setUpGun();
}

template <class V>
void PlayerControllerT<V>::setUpGun() {
  const std::string who = gameObject().name() + ": ";
  currentGun = gunRead_ ? storedGun_ : engine().prefs().getInt(V::Keys::currentGun);
  GameObject* guns = gunMesh.get();
  int models = guns ? guns->transform().childCount() : 0;
  if (!guns && bullets.empty()) return;  // a player without a gun
  if (currentGun < 0 || currentGun >= models) {
    // The stored gun comes from the settings store: one that has no model
    // here is not trusted.
    Log::error(who + "stored gun " + std::to_string(currentGun) + " has no model under gunMesh (" +
               std::to_string(models) + " models); gun 0 is used");
    currentGun = 0;
  }
  if (Transform* g = player::childAt(guns ? &guns->transform() : nullptr, currentGun)) {
    if (Transform* point = player::childAt(g, 1)) {
      bulletGunPoint = point;
    } else {
      Log::warning(who + "gun model " + g->gameObject().path() + " has no gun point (child 1)");
    }
    if (Transform* flash = player::childAt(g, 0)) {
      muzzle = flash->gameObject().getComponent<ParticleSystem>();
    } else {
      Log::warning(who + "gun model " + g->gameObject().path() + " has no muzzle flash (child 0)");
    }
  }
  size_t want = currentGun != 0 ? 1 : 0;
  if (want < bullets.size() && bullets[want]) {
    bulletSpawnPoint = bullets[want].get();
  } else if (!bullets.empty() && bullets[0]) {
    Log::warning(who + "bullets has no emitter " + std::to_string(want) +
                 "; emitter 0 serves gun " + std::to_string(currentGun));
    bulletSpawnPoint = bullets[0].get();
  } else {
    Log::warning(who + "bullets has no emitters; the robot's gun does not fire");
  }
  if (Transform* bsp = bulletSpawnPoint.get()) {
    bulletFireRate = bsp->gameObject().getComponent<ParticleSystem>();
    if (ParticleSystem* ps = bulletFireRate.get()) ps->rateOverTime = fireRate;
    // Guns that share an emitter still sound apart: a sound source on the
    // gun's muzzle flash lends its clip to the emitter's.
    ParticleSystem* flash = muzzle.get();
    auto* own = flash ? flash->gameObject().getComponent<AudioSource>() : nullptr;
    auto* shot = bsp->gameObject().getComponent<AudioSource>();
    if (own && own->clip && shot) shot->clip = own->clip;
  }
  SetFireValue();
}

// Maps the stored gun level to bullet damage: level 1 gives 5, level 2 gives 6, level 3 gives 8.
// Any other level returns early and leaves the damage already set on the bullet script.
template <class V>
void PlayerControllerT<V>::SetFireValue() {
  float damage = 0;
  switch (engine().prefs().getInt(V::Keys::gunLevel)) {
    case 3:
      damage = 8;
      break;
    case 2:
      damage = 6;
      break;
    case 1:
      damage = 5;
      break;
    default:
      return;
  }
  if (Transform* bsp = bulletSpawnPoint.get())
    if (auto* script = bsp->gameObject().template getComponent<BulletScriptT<V>>())
      script->damage = damage;
}

// Runs when the plane controller gives the body back. The flag is still set from the
// transformation that left the robot form, and without this reset every attack and mode change
// would be refused.
template <class V>
void PlayerControllerT<V>::onEnable() {
  transforming = false;
  EnableAllControlles();
}

template <class V>
void PlayerControllerT<V>::DisableAllControlles() {
  for (auto& o : disableControlles) show(o, false);
}

template <class V>
void PlayerControllerT<V>::EnableAllControlles() {
  for (auto& o : disableControlles) show(o, true);
}

// Checks the robot's body first, so no footstep is heard while the robot is hidden.
template <class V>
void PlayerControllerT<V>::LeftFoot() {
  GameObject* body = roboPlayer.get();
  if (!body || !body->activeInHierarchy()) return;
  if (AudioSource* s = myAudio.get()) s->playOneShot(leftFootStep);
}

template <class V>
void PlayerControllerT<V>::RightFoot() {
  GameObject* body = roboPlayer.get();
  if (!body || !body->activeInHierarchy()) return;
  if (AudioSource* s = myAudio.get()) s->playOneShot(rightFootStep);
}

// Overwrites the timer and strength of a shake that is still running, so shakes do not add up: a
// shot during a stomp replaces the stomp's stronger shake.
template <class V>
void PlayerControllerT<V>::shake(float seconds, float amount) {
  if (Transform* cam = mainCam.get())
    if (auto* s = cam->gameObject().template getComponent<ShakeObjectT<V>>()) {
      s->shakeTimer = seconds;
      s->shakeAmount = amount;
    }
}

template <class V>
void PlayerControllerT<V>::releaseVirtual(const Ref<GameObject>& button) {
  player::releaseVirtualButton(button);
}

// ---- every frame ----------------------------------------------------------

template <class V>
void PlayerControllerT<V>::onUpdate() {
  // Firing is handled in and out of shooting mode; the part after the shootingMode test belongs to
  // aiming alone.
  InputLayer& in = engine().input().virtualInput();
  const float clock = static_cast<float>(engine().time().time());
  const bool fire = in.button("FireBullets");
  Transform* bsp = bulletSpawnPoint.get();

  // groundShooting turns the held button into a single start and a single stop, so the particles
  // are not restarted in each frame.
  if (fire && !groundShooting) {
    groundShooting = true;
    if (Animator* a = anime.get()) a->setBool("Shoot", true);
    if (ParticleSystem* ps = bulletFireRate.get()) ps->play();
    if (ParticleSystem* m = muzzle.get()) m->play();
  } else if (!fire && groundShooting) {
    groundShooting = false;
    if (Animator* a = anime.get()) a->setBool("Shoot", false);
    if (ParticleSystem* ps = bulletFireRate.get()) ps->stop();
    if (ParticleSystem* m = muzzle.get()) m->stop();
    if (Transform* c = player::childAt(bsp, 0)) c->setLocalPosition({});
  }

  // The stored time already contains one interval and the test adds another. With fireRateSound
  // 0.1, a sound at 1.0 stores 1.1 and the next one comes after 1.2.
  if (fire && clock > nextFireTimeSound + fireRateSound) {
    nextFireTimeSound = clock;
    shake(0.1f, 0.025f);
    if (bsp)
      if (auto* s = bsp->gameObject().getComponent<AudioSource>()) s->play();
    nextFireTimeSound += fireRateSound;
  }

  // Uses the same timing as the sound above, so missiles are more than two missileRate intervals
  // apart. The shake and the wait are spent even when there is no missile or emitter to spawn
  // from.
  if (in.buttonDown("FireMissile") && clock > nextFireTime + missileRate) {
    nextFireTime = clock;
    shake(0.2f, 0.05f);
    if (GameObject* m = missile.get(); m && bsp)
      engine().spawn(m, bsp->position(), bsp->rotation());
    nextFireTime += missileRate;
  }

  if (!shootingMode) return;
  // The emitter is not fixed to the gun model, so it is carried to the gun point in each frame;
  // its direction comes from onFixedStep.
  if (Transform* point = bulletGunPoint.get(); point && bsp) bsp->setPosition(point->position());
  Transform* cam = mainCam.get();
  if (cam && camTargetObject.size() > 1) {
    // Element 1 is the aiming place. The camera is drawn back to it by a fraction of the remaining
    // distance, which settles it again after a shake has moved it.
    if (Transform* place = camTargetObject[1].get()) {
      float t = engine().time().deltaTime() * camShakeBackSpeed;
      Vec3 p = cam->position(), to = place->position();
      cam->setPosition(
          {mathf::lerp(p.x, to.x, t), mathf::lerp(p.y, to.y, t), mathf::lerp(p.z, to.z, t)});
    }
  }
  TouchSwipes();
}

template <class V>
void PlayerControllerT<V>::TouchSwipes() {
  // Spreads the camera's view over the robot: the whole body takes the yaw, while the pitch goes
  // to a helper transform that onLateUpdate reads. Turning the root by the pitch as well would tip
  // the robot over.
  Transform* cam = mainCam.get();
  if (!cam) return;
  Vec3 view = cam->eulerAngles();
  transform().setRotation(Quat::euler(0, view.y, 0));
  if (Transform* d = dumyUperRotation.get()) {
    Vec3 own = d->eulerAngles();
    d->setEulerAngles({view.x, own.y, own.z});
  }
}

template <class V>
void PlayerControllerT<V>::onLateUpdate() {
  if (!shootingMode) return;
  // The look's pitch bends the robot about its own right axis: the upper
  // body takes half of it, the gun arm on it the rest, so the gun points
  // where the camera looks while the chest stays over the hips.
  float pitch = 0;
  if (Transform* d = dumyUperRotation.get()) {
    pitch = d->eulerAngles().x;
    if (pitch > 180) pitch -= 360;
  }
  uperBodyRotation.x = pitch * kUpperBodyShareOfPitch;
  if (Transform* b = playerUperBody.get()) b->setLocalEulerAngles(uperBodyRotation);
  Vec3 arm = uperArmRotation;
  arm.x += pitch - uperBodyRotation.x;
  if (Transform* a = playerUperArm.get()) a->setLocalEulerAngles(arm);
}

template <class V>
void PlayerControllerT<V>::onFixedStep() {
  if (!shootingMode) return;
  Transform* cam = mainCam.get();
  // Aims the gun at what the camera sees, not straight ahead, because the emitter sits beside the
  // camera and parallel lines would miss the crosshair's target.
  if (!cam) return;
  PhysicsWorld& world = engine().template system<PhysicsWorld>();
  if (!world.raycast(cam->position(), cam->forward(), kAimLength, static_cast<uint32_t>(layerMask),
                     hit))
    return;  // nothing aimed at: crosshair and gun stay as they were
  player::placeOnScreen(crossHair, cam, hit.point);
  Transform* bsp = bulletSpawnPoint.get();
  if (!bsp) return;
  bsp->lookAt(hit.point);
  float angle = Vec3::angle(cam->forward(), bsp->forward());
  bool sensor = hit.object && hit.object->name() == "Player Sensor";
  // For angles from 0 to 180 the test means more than 80 degrees: 90 gives 90 < 100 and resets the
  // gun, 70 gives 110 and keeps the aim. This stops shots going sideways or back when the hit
  // point lies very close. A hit on the player's own sensor resets the gun too.
  if (std::fabs(angle - 180) < 180 - kGunRealignAngle || sensor) bsp->setLocalEulerAngles({});
}

// ---- ground shooting mode ---------------------------------------------------

template <class V>
void PlayerControllerT<V>::GroundShootingMode() {
  // Toggles between walking and aiming. A running attack or transformation blocks the toggle, so
  // the buttons shown below never change in the middle of one.
  if (transforming) return;
  if (AudioSource* s = gunLocked.get()) s->play();
  Transform* cam = mainCam.get();
  GameObject* camObj = cam ? &cam->gameObject() : nullptr;
  auto* look = camObj ? camObj->template getComponent<SmoothMouseLookT<V>>() : nullptr;
  auto* follow = camObj ? camObj->getComponent<FollowCamera>() : nullptr;
  Transform* guns = gunMesh ? &gunMesh->transform() : nullptr;
  if (shootingMode) {
    shootingMode = false;
    if (auto* in = tpu.get()) in->takeHorizontalInput = true;
    if (look) look->setEnabled(false);
    if (follow) follow->setEnabled(true);
    if (Animator* a = anime.get()) a->setBool("Aim", false);
    show(touchPannal, false);
    show(crossHair, false);
    // Gun 1 is the exception among the guns: its fire button stays visible on leaving, and it gets
    // no missile button on entering.
    if (currentGun != 1) show(fireButton, false);
    show(missileButton, false);
    show(stompButton, true);
    if (Button* b = fireModeBtn.get())
      if (auto* img = b->gameObject().getComponent<Image>()) img->overrideSprite = {};
    player::showChild(guns, currentGun, false);
    show(planeBtn, true);
    if constexpr (!isGameOne<V>) show(planeOnlyBtn, true);
    show(kickBtn, true);
    show(punchBtn, true);
    // The buttons may be held while the mode ends, so the virtual inputs are released and firing
    // does not carry on by itself.
    releaseVirtual(fireButton);
    releaseVirtual(missileButton);
    // Clears what aiming left behind: the crosshair's place, the helper's pitch and the gun's
    // direction. Otherwise the next aim would start from the old angles.
    if (GameObject* c = crossHair.get()) c->transform().setLocalPosition({});
    if (Transform* d = dumyUperRotation.get()) d->setLocalEulerAngles({});
    if (Transform* b = bulletSpawnPoint.get()) b->setLocalEulerAngles({});
  } else {
    shootingMode = true;
    // EnablePlaneButton may have a call pending from the last return to robot form; if it ran now,
    // it would show the plane button in the middle of aiming.
    cancelCalls("Enable");
    // The camera decides the heading from here on, so sideways input must not turn the robot as
    // well.
    if (auto* in = tpu.get()) in->takeHorizontalInput = false;
    // The follow script goes off before the camera is placed, as it would pull the camera away
    // from the aiming place.
    if (follow) follow->setEnabled(false);
    if (look) look->setEnabled(true);
    // The camera jumps to the aiming place at once; onUpdate then holds it there.
    if (cam && camTargetObject.size() > 1) {
      if (Transform* place = camTargetObject[1].get())
        cam->setPositionAndRotation(place->position(), place->rotation());
    } else if (cam) {
      Log::error(gameObject().name() + ": camTargetObject has no aiming place (element 1)");
    }
    if (Animator* a = anime.get()) a->setBool("Aim", true);
    show(touchPannal, true);
    show(kickBtn, false);
    show(punchBtn, false);
    show(crossHair, true);
    show(planeBtn, false);
    if constexpr (!isGameOne<V>) show(planeOnlyBtn, false);
    if (currentGun != 1) show(missileButton, true);
    show(stompButton, false);
    if (Button* b = fireModeBtn.get())
      if (auto* img = b->gameObject().getComponent<Image>()) img->overrideSprite = overRideSprite;
    player::showChild(guns, currentGun, true);
  }
}

// ---- melee ------------------------------------------------------------------

template <class V>
void PlayerControllerT<V>::Kick() {
  // The flag serves as a general busy lock, so a kick cannot overlap a punch, a stomp, a mode
  // change or a transformation.
  if (transforming) return;
  if (AudioSource* s = myAudio.get()) s->playOneShot(kickSound);
  transforming = true;
  if (Animator* a = anime.get()) a->setTrigger("kick");
  // The release comes at 1.6 s, well after the damage at 0.25 s. Shortening it below that would
  // let KickDamage show its effect after StopKick has hidden it.
  callLater("StopKick", 1.6);
  startRoutine(KickDamage());
}

// Delays the hit by 0.25 s so that it falls within the animation and not on the button press.
template <class V>
Routine PlayerControllerT<V>::KickDamage() {
  co_await WaitSeconds{0.25};
  show(KickEffect, true);
  GiveDamageOnEffects(kMeleeRange);
  co_await WaitSeconds{1};
}

template <class V>
void PlayerControllerT<V>::StopKick() {
  show(KickEffect, false);
  transforming = false;
}

// Starts the animation and the lock alone; the hit itself is in PunchEffect. The lock opens after
// 1.5 s whether or not the punch landed.
template <class V>
void PlayerControllerT<V>::Punch() {
  if (transforming) return;
  if (AudioSource* s = myAudio.get()) s->playOneShot(punchSound);
  transforming = true;
  if (Animator* a = anime.get()) a->setTrigger("Punch");
  callLater("StopPunch", 1.5);
}

template <class V>
void PlayerControllerT<V>::PunchEffect() {
  // Game one damages what is near and shows an effect that StopPunch hides. Game two spawns a bomb
  // at each place that is set, and deals no damage directly.
  if constexpr (isGameOne<V>) {
    GiveDamageOnEffects(kMeleeRange);
    show(punchEffect, true);
  } else {
    GameObject* b = bomb.get();
    if (!b) return;
    for (auto& place : bombSpwaner)
      if (GameObject* at = place.get())
        engine().spawn(b, at->transform().position(), at->transform().rotation());
  }
}

template <class V>
void PlayerControllerT<V>::StopPunch() {
  show(punchEffect, false);
  transforming = false;
}

template <class V>
void PlayerControllerT<V>::Stomping() {
  // Unlike Kick and Punch this starts no timer for the lock. StompHit has to be called during the
  // stomp, because it schedules the UnStomp that opens the lock.
  if (transforming) return;
  transforming = true;
  if constexpr (!isGameOne<V>) SoundStomp();
  if (Animator* a = anime.get()) a->setTrigger("Stomp");
}

template <class V>
void PlayerControllerT<V>::SoundStomp() {
  if (AudioSource* s = myAudio.get()) s->playOneShot(stompSound);
}

// The moment of impact, with a wider reach than a kick. Counted from here, the lock opens and
// stompObj goes at 0.8 s, and the particles go at 1.3 s.
template <class V>
void PlayerControllerT<V>::StompHit() {
  GiveDamageOnEffects(kStompRange);
  if constexpr (isGameOne<V>) show(stompObj, true);
  show(stompParticles, true);
  callLater("UnStomp", 0.8);
  shake(0.4f, 0.2f);
}

template <class V>
void PlayerControllerT<V>::UnStomp() {
  transforming = false;
  show(stompObj, false);
  // The particles outlast the lock by half a second, so the robot can act again while they fade.
  callLater("DelayParticles", 0.5);
}

template <class V>
void PlayerControllerT<V>::DelayParticles() {
  show(stompParticles, false);
}

// Spawns a single bomb at the first place, where PunchEffect uses the whole list. Empty in game
// one.
template <class V>
void PlayerControllerT<V>::BlastBomb() {
  if constexpr (!isGameOne<V>) {
    GameObject* b = bomb.get();
    GameObject* at = bombSpwaner.empty() ? nullptr : bombSpwaner[0].get();
    if (!b || !at) {
      Log::error(gameObject().name() + ": BlastBomb needs bomb and bombSpwaner[0]");
      return;
    }
    engine().spawn(b, at->transform().position(), at->transform().rotation());
  }
}

template <class V>
void PlayerControllerT<V>::GiveDamageOnEffects(float range) {
  const Vec3 c = transform().position();
  PhysicsWorld& world = engine().template system<PhysicsWorld>();
  world.overlapSphere(c, range, overlap_);
  for (Collider* shape : overlap_) {
    GameObject& o = shape->gameObject();
    Rigidbody* b = o.getComponent<Rigidbody>();
    // A target lacking the component its tag calls for is skipped for damage.
    strikeTarget<V>(o, Strike{Weapon::AreaAttack, kMeleeDamage, *this});
    if (b) {
      b->setIsKinematic(false);
      b->addExplosionForce(kPushForce, c, range, kPushUpwards);
    }
  }
}

template <class V>
void PlayerControllerT<V>::removeTraffic(GameObject& hit, GameObject&) {
  startRoutine(DestroyTraffic(&hit));
}

template <class V>
Routine PlayerControllerT<V>::DestroyTraffic(GameObject* obj) {
  // The object may be destroyed during the wait. A Ref turns null in that case, where the plain
  // pointer would dangle, so it is taken before the first suspension.
  Ref<GameObject> hitObject(obj);
  co_await WaitSeconds{1};
  Log::info("coming here to reposition ");
  GameObject* o = hitObject.get();
  // The car is looked up again after the wait, and moved far out of the scene instead of being
  // destroyed.
  if (auto* car = o ? o->getComponentInParent<TrafficCar>() : nullptr)
    car->transform().setPosition({5000, 5000, 5000});
}

// ---- transformations out of the robot form ------------------------------

template <class V>
void PlayerControllerT<V>::PlaneTransform() {
  // Game one's entry to the plane form. Game two has SharkTransform and AirplaneTransform in its
  // place, and this does nothing there.
  if constexpr (isGameOne<V>) {
    Log::info("Starting Plane Transformation Function");
    if (transforming) return;
    Log::info("Inside Transformation");
    startSharkTransform();
  }
}

template <class V>
void PlayerControllerT<V>::SharkTransform() {
  if constexpr (!isGameOne<V>) {
    if (transforming) return;
    if (!planeController) {
      Log::error(gameObject().name() + ": no " + prefixed<V>("PlaneController") +
                 " on the player; the shark transformation does not start");
      return;
    }
    // Both flags must agree: this one selects the body and controls in ActuallTransform, the plane
    // controller's one selects how the body rolls.
    isAirPlaneMode = false;
    planeController->isAirPlaneMode = false;
    startSharkTransform();
  }
}

template <class V>
void PlayerControllerT<V>::startSharkTransform() {
  if (!fetched_) onStart();
  if (!planeController) {
    // Without the plane form's component the robot would vanish for good.
    Log::error(gameObject().name() + ": no " + prefixed<V>("PlaneController") +
               " on the player; the shark transformation does not start");
    return;
  }
  if (AudioSource* s = myAudio.get()) s->playOneShot(tranformationsound);
  camScript.with("PlayerController.camScript.StartRotation",
                 [](auto& cam) { cam.StartRotation(); });
  transforming = true;
  DisableAllControlles();
  // No form button while the robot changes: a tap there would do nothing.
  show(planeBtn, false);
  if constexpr (!isGameOne<V>) show(planeOnlyBtn, false);
  if (GameObject* t = transformer.get()) {
    t->setActive(true);
    t->transform().setPositionAndRotation(transform().position() - Vec3{0, 1, 0},
                                          transform().rotation());
  }
  player::showChild(&transform(), 0, false);
  if (AudioSource* s = myAudio.get()) s->play();
  if constexpr (isGameOne<V>) Log::info("Before Staring Invoke");
  callLater("ActuallTransform", 5.5);
  if constexpr (isGameOne<V>) Log::info("After Invoke");
}

// Starts the change to the airplane in game two. It follows the shark's steps with its own model
// and a shorter wait of 1.4 s.
template <class V>
void PlayerControllerT<V>::AirplaneTransform() {
  if constexpr (!isGameOne<V>) {
    if (transforming) return;
    if (!fetched_) onStart();
    PlaneControllerT<V>* plane = planeController.get();
    if (!plane) {
      Log::error(gameObject().name() + ": no " + prefixed<V>("PlaneController") +
                 " on the player; the airplane transformation does not start");
      return;
    }
    isAirPlaneMode = true;
    plane->isAirPlaneMode = true;
    // A missing body is logged but does not stop the change; the plane controller then keeps the
    // body it had.
    if (Transform* body = child(2)) {
      plane->planeBody = body;
    } else {
      Log::error(gameObject().name() + ": the player has no airplane body (child 2)");
    }
    transforming = true;
    DisableAllControlles();
    if (GameObject* t = planeTransformer.get()) {
      t->setActive(true);
      Vec3 at = transAnimPosition ? transAnimPosition->position() : transform().position();
      t->transform().setPositionAndRotation(at, transform().rotation());
    }
    player::showChild(&transform(), 0, false);
    if (AudioSource* s = myAudio.get()) s->play();
    callLater("ActuallTransform", 1.4);
  }
}

// Completes the change once the animation is over: robot parts go off, the plane controller comes
// on, and body, camera and controls are set for flight.
template <class V>
void PlayerControllerT<V>::ActuallTransform() {
  if constexpr (isGameOne<V>) Log::info("Inside ActuallTransformation");
  PlaneControllerT<V>* plane = planeController.get();
  // The start checked this too, but up to 5.5 s have passed since then.
  if (!plane) {
    // The plane form went away during the transformation: stay a robot.
    Log::error(gameObject().name() + ": no " + prefixed<V>("PlaneController") +
               " on the player; the robot stays");
    player::showChild(&transform(), 0, true);
    show(transformer, false);
    if constexpr (!isGameOne<V>) show(planeTransformer, false);
    // This component was never disabled on this path, so onEnable will not run to clear the lock
    // and show the controls; both are done by hand.
    transforming = false;
    EnableAllControlles();
    return;
  }
  show(transformer, false);
  // Walking and animation must stop before the plane controller takes over, or both would drive
  // the same body.
  if (auto* c = tpc.get()) c->setEnabled(false);
  if (auto* c = tpu.get()) c->setEnabled(false);
  if (Animator* a = anime.get()) a->setEnabled(false);
  plane->setEnabled(true);
  if constexpr (isGameOne<V>) {
    player::showChild(&transform(), 1, true);
    show(planeBtn, false);
  } else if (isAirPlaneMode) {
    show(UIplaneControlles, true);
    player::showChild(&transform(), 2, true);
    show(planeTransformer, false);
  } else {
    show(transformer, false);
    player::showChild(&transform(), 1, true);
    show(planeControlles, true);
  }
  show(kickBtn, false);
  show(punchBtn, false);
  // Passes 1 for the airplane and 0 for the shark, which decides the button that appears 2 s later
  // for the way back.
  plane->EnableRobotButton(!isGameOne<V> && isAirPlaneMode ? 1 : 0);
  show(robotControlles, false);
  if (Rigidbody* body = rb.get()) body->setInterpolation(RigidbodyInterpolation::None);
  if (CapsuleCollider* cap = capsuleCollider.get()) cap->setDirection(2);
  if constexpr (isGameOne<V>) show(planeControlles, true);
  if (Transform* cam = mainCam.get()) {
    // The swap mirrors the plane controller's: one follow script off, the other on.
    if (auto* f = cam->gameObject().getComponent<FollowCamera>()) f->setEnabled(false);
    if (auto* f = cam->gameObject().template getComponent<CameraSmoothFollowT<V>>())
      f->setEnabled(true);
  }
  setEnabled(false);
  // Flight needs a body without gravity; the plane controller's ChangeCapsule turns it on again
  // after the return.
  if (Rigidbody* body = rb.get()) body->setUseGravity(false);
  // Shows this controller's list again now, since its own onEnable will not run until the robot
  // returns.
  EnableAllControlles();
}

// Called by the plane controller on the way back. The 2 s delay keeps the player from starting a
// new transformation right away.
template <class V>
void PlayerControllerT<V>::EnablePlaneButton() {
  callLater("Enable", 2);
}

template <class V>
void PlayerControllerT<V>::Enable() {
  // In game two the delayed call arrives but changes nothing.
  if constexpr (isGameOne<V>) show(planeBtn, true);
}

// ---- the small components ---------------------------------------------------

template class PlayerControllerT<Qen>;
template class PlayerControllerT<Zyr>;

}  // namespace tw::game
