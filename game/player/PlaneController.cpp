#include "game/player/PlaneController.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Engine.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/core/Variant.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerParts.h"

namespace tw::game {

using player::show;

// Makes an angle signed for the pitch test: 350 gives -10 and 40 stays 40. The input's own sign is
// dropped first, so -10 would come out as 10; pass angles counted from 0 to 360.
template <class V>
float PlaneControllerT<V>::ClampAngle(float angle) {
  float a = std::fabs(angle);
  return a > 270 ? a - 360 : a;
}

template <class V>
Transform* PlaneControllerT<V>::playerChild(int i) const {
  return player::childAt(&transform(), i);
}

// Child 1 of the player is the shark body. An inactive parent or a missing child counts as not
// shown.
template <class V>
bool PlaneControllerT<V>::sharkBodyShown() const {
  Transform* shark = playerChild(1);
  return shark && shark->gameObject().activeInHierarchy();
}

// Looks up the components on the player's own object; an absent one leaves its Ref null, so users
// test before use. The transformations call this too while rb is null, since they can be requested
// before the first onEnable.
template <class V>
void PlaneControllerT<V>::fetch() {
  GameObject& o = gameObject();
  tpu = o.getComponent<CharacterLocomotionInput>();
  tpc = o.getComponent<CharacterLocomotion>();
  playerController = o.template getComponent<PlayerControllerT<V>>();
  anime = o.getComponent<Animator>();
  rb = o.getComponent<Rigidbody>();
  capsuleCollider = o.getComponent<CapsuleCollider>();
  myAudio = o.getComponent<AudioSource>();
}

template <class V>
void PlaneControllerT<V>::onEnable() {
  fetch();
  transforming = false;
  EnableAllControlles();
  if (AudioSource* s = flyAudio.get()) s->play();
  // The form's own fire and missile buttons, which the last return hid.
  show(fireButton, true);
  show(missileButton, true);
}

template <class V>
void PlaneControllerT<V>::onDisable() {
  stopGuns();
  if (AudioSource* s = flyAudio.get()) s->stop();
}

// Stores the throttle for the next fixed steps. NaN and infinity become 0, because the value goes
// straight into a force and, in game two, into the jet's pitch.
template <class V>
void PlaneControllerT<V>::PlaneForward(float inputValue) {
  forwardInput = std::isfinite(inputValue) ? inputValue : 0.0f;
}

// Selects the mesh that bank rolls. Null clears it, and the player then turns without a visible
// roll.
template <class V>
void PlaneControllerT<V>::ChangePlaneBody(GameObject* tar) {
  if constexpr (!isGameOne<V>) planeBody = tar ? &tar->transform() : nullptr;
}

template <class V>
void PlaneControllerT<V>::DisableAllControlles() {
  for (auto& o : disableControlles) show(o, false);
}

template <class V>
void PlaneControllerT<V>::EnableAllControlles() {
  for (auto& o : disableControlles) show(o, true);
}

template <class V>
void PlaneControllerT<V>::releaseVirtual(const Ref<GameObject>& button) {
  player::releaseVirtualButton(button);
}

// ---- flight -----------------------------------------------------------------

template <class V>
void PlaneControllerT<V>::stopGuns() {
  airShooting = false;
  ParticleSystem* left = bullets.size() > 0 ? bullets[0].get() : nullptr;
  for (auto& r : bullets) {
    ParticleSystem* g = r.get();
    if (!g) continue;
    g->stop();
    if (Transform* c = player::childAt(&g->transform(), 0)) c->setLocalPosition({});
  }
  if (AudioSource* s = left ? left->gameObject().getComponent<AudioSource>() : nullptr) s->stop();
}

template <class V>
void PlaneControllerT<V>::aim() {
  // Casts a ray along the camera's view and turns the hit into a crosshair position and a gun
  // direction. Without a camera or a hit, both stay as the last step left them.
  Transform* cam = mainCam.get();
  if (!cam) return;
  PhysicsWorld& world = engine().template system<PhysicsWorld>();
  if (!world.raycast(cam->position(), cam->forward(), kAimLength, static_cast<uint32_t>(layerMask),
                     hit))
    return;
  player::placeOnScreen(crossHair, cam, hit.point);
  ParticleSystem* left = bullets.size() > 0 ? bullets[0].get() : nullptr;
  ParticleSystem* right = bullets.size() > 1 ? bullets[1].get() : nullptr;
  // Both emitters are needed here: if one is missing, neither is turned, though onFixedStep still
  // plays the one that exists.
  if (left && right) {
    left->transform().lookAt(hit.point);
    right->transform().lookAt(hit.point);
  }
}

template <class V>
void PlaneControllerT<V>::bank(float direction) {
  Transform* body = planeBody.get();
  if (!body) return;
  Vec3 e = body->localEulerAngles();
  body->setLocalEulerAngles({0, 0, e.z - direction * tiltSpeedMesh});
  if constexpr (!isGameOne<V>) {
    if (isAirPlaneMode) return;  // the airplane rolls as long as the turn is held
  }
  Vec3 read = body->localEulerAngles();
  float roll = read.z - direction * tiltSpeedMesh;
  float first = 0, second = direction > 0 ? -kSharkBankLimit : kSharkBankLimit;
  if (roll < first) {
    roll = first;
  } else if (roll > second) {
    roll = second;
  }
  body->setLocalEulerAngles({read.x, read.y, roll});
}

template <class V>
void PlaneControllerT<V>::onFixedStep() {
  aim();
  if (transforming) return;
  InputLayer& in = engine().input().virtualInput();
  const float dt = engine().time().deltaTime();

  const bool fire = in.button("FireBullets");
  if (fire && !airShooting) {
    airShooting = true;
    ParticleSystem* left = bullets.size() > 0 ? bullets[0].get() : nullptr;
    ParticleSystem* right = bullets.size() > 1 ? bullets[1].get() : nullptr;
    if (left) left->play();
    if (right) right->play();
    if (AudioSource* s = left ? left->gameObject().getComponent<AudioSource>() : nullptr) s->play();
  } else if (!fire && airShooting) {
    stopGuns();
  }

  Transform& self = transform();
  float h = in.axis("Horizontal");
  if (h > kStickThreshold || h < -kStickThreshold) {
    float turn = h > 0 ? rotationSpeedH : -rotationSpeedH;
    Vec3 e = self.eulerAngles();
    self.setEulerAngles({e.x, e.y + turn, 0});
    bank(h > 0 ? 1.0f : -1.0f);
  } else if (h == 0) {
    if (Transform* body = planeBody.get()) {
      float roll = body->localEulerAngles().z;
      body->setLocalEulerAngles({0, 0, mathf::lerpAngle(roll, 0, dt * tiltBackSpeedMesh)});
    }
  }

  float v = in.axis("Vertical");
  Vec3 e = self.eulerAngles();
  if (v == 0) {
    self.setLocalEulerAngles({mathf::lerpAngle(e.x, 0, dt * tiltBackSpeed), e.y,
                              mathf::lerpAngle(e.z, 0, dt * tiltBackSpeed)});
  } else if (v > kStickThreshold) {
    if (ClampAngle(e.x) < kPitchLimit) self.setEulerAngles({e.x + rotationSpeedV, e.y, 0});
  } else if (v < -kStickThreshold) {
    if (ClampAngle(e.x) > -kPitchLimit) self.setEulerAngles({e.x - rotationSpeedV, e.y, 0});
  }

  if (forwardInput > 0) {
    if (Rigidbody* body = rb.get())
      body->addForce(self.forward() * (moveSpeed * forwardInput * dt), ForceMode::Acceleration);
  }
  if constexpr (!isGameOne<V>) {
    show(particlesEffectPlane, forwardInput > 0);
    if (AudioSource* jet = jetSource.get()) jet->pitch = forwardInput;
  }
}

template <class V>
void PlaneControllerT<V>::onUpdate() {
  InputLayer& in = engine().input().virtualInput();
  if (in.buttonDown("FireMissile")) {
    if (AudioSource* s = fireAudio.get()) s->play();
  } else if (in.buttonUp("FireMissile")) {
    if (AudioSource* s = fireAudio.get()) s->stop();
  }
}

// ---- sea volumes --------------------------------------------------------------

template <class V>
void PlaneControllerT<V>::onTriggerStay(Collider& other) {
  if (!other.gameObject().compareTag("seabound")) return;
  if (rb) Log::info("in");
  if (Transform* cam = mainCam.get())
    if (auto* view = cam->gameObject().getComponent<Camera>()) {
      if (farClipBeforeSea < 0) farClipBeforeSea = view->farClipPlane;
      view->farClipPlane = kFarClipInSea;
    }
  show(waterBubbles, true);
  show(waterImage, true);
  if (sharkBodyShown()) show(robotModeBtn, false);
}

template <class V>
void PlaneControllerT<V>::onTriggerExit(Collider& other) {
  if (!other.gameObject().compareTag("seabound")) return;
  // The view the camera had before the sea comes back, in every form.
  if (farClipBeforeSea >= 0) {
    if (Transform* cam = mainCam.get())
      if (auto* view = cam->gameObject().getComponent<Camera>())
        view->farClipPlane = farClipBeforeSea;
    farClipBeforeSea = -1;
  }
  show(waterBubbles, false);
  show(waterImage, false);
  if (sharkBodyShown()) show(robotModeBtn, true);
  Log::info("out");
}

// ---- transformations to the robot ---------------------------------------------

template <class V>
void PlaneControllerT<V>::RobotTransform() {
  if (transforming) return;
  beginReturn(FormReturn{1, transformer.get(), true, 2, 6});
}

template <class V>
void PlaneControllerT<V>::RobotTransformPlane() {
  if constexpr (!isGameOne<V>) {
    if (transforming) return;
    beginReturn(FormReturn{2, planeTransformer.get(), false, 1.5, 1.5});
  }
}

template <class V>
void PlaneControllerT<V>::beginReturn(const FormReturn& r) {
  if (!rb) fetch();
  if (!playerController) {
    // Without the robot's component the player would be left with no form.
    Log::error(gameObject().name() + ": no " + std::string(V::kClassPrefix) +
               "PlayerController on the player; the robot transformation does not start");
    return;
  }
  if (AudioSource* s = myAudio.get()) s->playOneShot(transformationsound);
  if (r.shark)
    camScript.with("PlaneController.camScript.StartRotation",
                   [](auto& cam) { cam.StartRotation(); });
  transforming = true;
  // The physics step stops at the busy flag: the stream ends here or never.
  stopGuns();
  DisableAllControlles();
  // No form button while the form changes: a tap there would do nothing.
  show(robotBtn, false);
  if constexpr (!isGameOne<V>) show(planeToRobotBtn, false);
  show(fireButton, false);
  show(missileButton, false);
  releaseVirtual(fireButton);
  releaseVirtual(missileButton);
  player::showChild(&transform(), r.body, false);
  if (GameObject* t = r.effect) {
    Vec3 at = transform().position() - Vec3{0, 0.8f, 0};
    if (r.shark) {
      // The shark's effect shows its parts again 2 s into the return.
      player::showChild(&t->transform(), 0, false);
      player::showChild(&t->transform(), 1, false);
    } else {
      at = transAnimPosition ? transAnimPosition->position() : transform().position();
    }
    t->transform().setPositionAndRotation(at, transform().rotation());
    t->setActive(true);
    if (auto* a = t->getComponent<Animator>()) a->setTrigger("Rev");
  }
  if (Slider* s = planeSlider.get()) s->setValue(0);
  if (AudioSource* s = myAudio.get()) s->play();
  if (Rigidbody* body = rb.get()) body->setIsKinematic(true);
  callLater("EnableBody", r.bodyAt);
  callLater("ActuallTransform", r.arriveAt);
}

template <class V>
void PlaneControllerT<V>::EnableBody() {
  if (GameObject* t = transformer.get()) {
    player::showChild(&t->transform(), 0, true);
    player::showChild(&t->transform(), 1, true);
  }
}

// Swaps the forms: robot components, body and controls come on, the plane's go off. Disabling this
// component near the end also stops the flight sound through onDisable.
template <class V>
void PlaneControllerT<V>::ActuallTransform() {
  show(transformer, false);
  PlayerControllerT<V>* robot = playerController.get();
  if (auto* c = tpc.get()) c->setEnabled(true);
  if (auto* c = tpu.get()) c->setEnabled(true);
  if (robot) robot->setEnabled(true);
  player::showChild(&transform(), 0, true);
  if (Animator* a = anime.get()) a->setEnabled(true);
  show(robotBtn, false);
  if (robot) robot->EnablePlaneButton();
  show(planeControlles, false);
  if constexpr (!isGameOne<V>) show(AirPlaneControlles, false);
  if (Rigidbody* body = rb.get()) body->setInterpolation(RigidbodyInterpolation::Interpolate);
  // The player controller sets axis 2 for the plane form; the robot needs axis 1 back.
  if (CapsuleCollider* cap = capsuleCollider.get()) cap->setDirection(1);
  show(robotControlles, true);
  if (robot) show(robot->crossHair, false);
  if (Transform* cam = mainCam.get()) {
    // The two follow scripts are switched as a pair, since both would otherwise move the same
    // camera.
    if (auto* f = cam->gameObject().template getComponent<CameraSmoothFollowT<V>>())
      f->setEnabled(false);
    if (auto* f = cam->gameObject().getComponent<FollowCamera>()) f->setEnabled(true);
  }
  // Keeps the heading alone: a plane at pitch 40 and yaw 90 becomes an upright robot at yaw 90.
  transform().setEulerAngles({0, transform().eulerAngles().y, 0});
  setEnabled(false);
  if constexpr (!isGameOne<V>) show(planeTransformer, false);
  // Requested after setEnabled(false), so it counts on delayed calls still running for a disabled
  // component.
  callLater("ChangeCapsule", 1);
}

template <class V>
void PlaneControllerT<V>::ChangeCapsule() {
  if (Rigidbody* body = rb.get()) {
    body->setUseGravity(true);
    body->setIsKinematic(false);
  }
}

// Schedules the button for the way back. In game two a nonzero i means the airplane and shows
// planeToRobotBtn; 0 means the shark and shows robotBtn. Game one ignores i.
template <class V>
void PlaneControllerT<V>::EnableRobotButton(int i) {
  if constexpr (!isGameOne<V>) {
    if (i != 0) {
      callLater("EnablePlane", 2);
      return;
    }
  }
  (void)i;
  callLater("Enable", 2);
}

template <class V>
void PlaneControllerT<V>::Enable() {
  show(robotBtn, true);
}

template <class V>
void PlaneControllerT<V>::EnablePlane() {
  show(planeToRobotBtn, true);
}

// The template's methods are defined in this source file, so both variants must be instantiated
// here or other files would fail to link.
template class PlaneControllerT<Qen>;
template class PlaneControllerT<Zyr>;

}  // namespace tw::game
