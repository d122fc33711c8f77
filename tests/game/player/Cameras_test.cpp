// The cameras for both games: the plane form's follow camera (easing, the
// front side, the wall test on the default layer only), the transformation
// swing, free look (dead-zone second, limits, time scale, cursor) and touch
// aim; and every camera going on when the player it follows is destroyed.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/standard/FollowCamera.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/camera/RotateCam.h"
#include "game/camera/SmoothMouseLook.h"
#include "game/camera/TouchAim.h"
#include "game/player/InputControl.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class CameraTest : public test::PlayerFixture<V> {
 protected:
  GameObject* cam() { return this->find(this->rigPath("MainCamera")); }
  CameraSmoothFollowT<V>& follow() {
    return *cam()->template getComponent<CameraSmoothFollowT<V>>();
  }
  SmoothMouseLookT<V>& look() { return *cam()->template getComponent<SmoothMouseLookT<V>>(); }
};
TYPED_TEST_SUITE(CameraTest, test::Variants);

TYPED_TEST(CameraTest, PlaneFollowEasesBehindOrInFrontAndStopsAtWallsOfTheDefaultLayer) {
  this->openRig();
  this->toShark();
  this->runFor(5.6);
  auto& f = this->follow();
  ASSERT_TRUE(f.enabled());
  // From the target's camera settings: distance 8, height 4, damping 2.
  EXPECT_EQ(f.distance, 8);
  EXPECT_EQ(f.damping, 2);
  f.damping = 5;
  this->body().setVelocity({});
  this->frames(2);
  Transform& c = this->cam()->transform();
  Transform& p = this->player()->transform();
  Vec3 wanted = p.transformPoint({0, f.height, -f.distance});
  float before = Vec3::distance(c.position(), wanted);
  this->frames();
  wanted = p.transformPoint({0, f.height, -f.distance});
  EXPECT_NEAR(Vec3::distance(c.position(), wanted), before * 0.9f, 0.02f)
      << "10 % of the way a step";
  f.followBehind = false;
  this->frames(200);
  EXPECT_NEAR(Vec3::distance(c.position(), p.transformPoint({0, f.height, f.distance})), 0, 0.05f);
  EXPECT_GT(Vec3::dot(c.forward(), p.position() - c.position()), 0.0f)
      << "looks back at the target";

  // A wall between the target and the wanted point: the camera is on its
  // surface at once, whatever the damping; one on layer 2 does not count.
  f.followBehind = true;
  f.damping = 50;
  GameObject* wall = this->engine_->createObject("Wall");
  wall->setLayer(2);
  wall->transform().setPosition(p.transformPoint({0, 2, -4}));
  wall->transform().setRotation(p.rotation());
  wall->template addComponent<BoxCollider>()->size = {20, 20, 0.2f};
  this->frames(3);
  float free = Vec3::distance(c.position(), p.position());
  EXPECT_GT(free, 8.5f);
  f.damping = 0.01f;
  wall->setLayer(0);
  this->frames(1);
  EXPECT_LT(Vec3::distance(c.position(), p.position()), 5.0f);
}

TYPED_TEST(CameraTest, TwoSwingsTwoSecondsApartReverseAndHideByTheFirstOnesCalls) {
  this->openRig();
  auto* swing =
      this->find(this->rigPath("SwingCamera"))->template getComponent<RotateCamT<TypeParam>>();
  double t0 = this->engine_->time().time();
  swing->StartRotation();
  this->runUntilClock(t0 + 2);
  swing->StartRotation();
  EXPECT_FALSE(swing->turnedBack());
  this->runUntilClock(t0 + 2.96);
  EXPECT_FALSE(swing->turnedBack());
  this->runUntilClock(t0 + 3.04);
  EXPECT_TRUE(swing->turnedBack()) << "1 s into the second swing";
  this->runUntilClock(t0 + 5.96);
  EXPECT_TRUE(this->shown("SwingCamera"));
  this->runUntilClock(t0 + 6.04);
  EXPECT_FALSE(this->shown("SwingCamera")) << "4 s into the second swing";
}

TYPED_TEST(CameraTest, FreeLookIgnoresTheFirstSecondThenTurnsWithinItsLimits) {
  this->openRig();
  auto& l = this->look();
  this->robot().GroundShootingMode();
  ASSERT_TRUE(l.enabled());
  EXPECT_FALSE(this->engine_->input().cursorVisible());
  auto& in = *this->cam()->template getComponent<InputControlT<TypeParam>>();
  this->touch().setAxis("Mouse X", 0);
  // Look input straight into the fields InputControl publishes, every frame.
  auto lookFor = [&](float x, float y, int n) {
    for (int i = 0; i < n; ++i)
      this->frameWith([&] {
        this->touch().addAxisDelta("Mouse X", x), this->touch().addAxisDelta("Mouse Y", y);
      });
  };
  lookFor(1, 1, 45);  // 0.9 s
  EXPECT_EQ(l.rotationX, 0);
  EXPECT_EQ(l.rotationY, 0);
  lookFor(1, 0, 10);
  EXPECT_GT(l.rotationX, 10);
  (void)in;
  // Pitch stops at 85; yaw is only reduced modulo 360.
  lookFor(0, 3, 20);
  EXPECT_FLOAT_EQ(l.rotationY, 85);
  l.rotationX = 370;
  lookFor(0, 0, 1);
  EXPECT_FLOAT_EQ(l.rotationX, 10);
  EXPECT_EQ(SmoothMouseLookT<TypeParam>::ClampAngle(-370, -360, 360), -10);
  // At half time scale a look amount turns half as far.
  float x0 = l.rotationX;
  this->engine_->time().setTimeScale(0.5f);
  this->frames();
  lookFor(1, 0, 1);
  EXPECT_NEAR(l.rotationX - x0, 0.5f * l.sensitivityAmt, 1e-4f);
  // Paused: the cursor is free and shown, the angles stay.
  this->engine_->time().setTimeScale(0);
  this->frames(10);  // the smoothed frame time falls to 0
  EXPECT_TRUE(this->engine_->input().cursorVisible());
  EXPECT_FALSE(this->engine_->input().cursorLocked());
  this->engine_->time().setTimeScale(1);
  this->frames(2);
  // Leaving the mode sets every angle back to 0.
  this->robot().GroundShootingMode();
  EXPECT_EQ(l.rotationX, 0);
  EXPECT_EQ(l.rotationY, 0);
  // The camera's roll is always dropped.
  Vec3 e = this->cam()->transform().eulerAngles();
  EXPECT_NEAR(std::min(e.z, 360 - e.z), 0, 1e-3);
  // Once free look ends the cursor is free again: on leaving the mode, and
  // when the scene that held the camera is unloaded while it looks.
  EXPECT_FALSE(this->engine_->input().cursorLocked());
  EXPECT_TRUE(this->engine_->input().cursorVisible());
  this->robot().GroundShootingMode();
  this->frames(2);
  ASSERT_TRUE(this->engine_->input().cursorLocked());
  this->openRig();
  EXPECT_FALSE(this->engine_->input().cursorLocked());
  EXPECT_TRUE(this->engine_->input().cursorVisible());
}

TYPED_TEST(CameraTest, TheSwingStartsAtThePlayerAndKeepsItAndTheEffectInView) {
  // Far from where the rig stands in its scene, in both transformations
  // that swing: to the shark and back.
  this->openRig();
  this->body().teleport({60, 0.1f, -70});
  this->frames(5);
  GameObject* swing = this->find(this->rigPath("SwingCamera"));
  auto* view = swing->template getComponent<Camera>();
  GameObject* effect = this->find(this->rigPath("Transformer"));
  auto inView = [&](Vec3 p) {
    Vec3 v = view->worldToViewportPoint(p);
    return v.z > 0 && v.x > 0.05f && v.x < 0.95f && v.y > 0.05f && v.y < 0.95f;
  };
  auto watch = [&](const char* which) {
    SCOPED_TRACE(which);
    double t0 = this->engine_->time().time();
    for (double t = 0.1; t < 5.9; t += 0.5) {
      this->runUntilClock(t0 + t);
      SCOPED_TRACE(t);
      ASSERT_TRUE(swing->activeInHierarchy());
      Vec3 player = this->player()->transform().position();
      EXPECT_LT(Vec3::distance(swing->transform().position(), player), 12.0f);
      EXPECT_TRUE(inView(player + Vec3{0, 1, 0})) << "the player";
      if (effect->activeInHierarchy()) {
        EXPECT_TRUE(inView(effect->transform().position())) << "the effect";
      }
    }
  };
  this->toShark();
  watch("to the shark");
  this->runFor(1);
  ASSERT_TRUE(this->plane().enabled());
  this->body().setVelocity({});
  this->plane().RobotTransform();
  watch("back to the robot");
}

TYPED_TEST(CameraTest, TouchAimAsksForSixtyFramesAndTiltsWithinItsLimits) {
  this->engine_->platform().setTargetFrameRate(30);
  this->openRig();
  EXPECT_EQ(this->engine_->platform().targetFrameRate(), 60);
  auto* aim = this->find(this->rigPath("PlayerControls/AimArea"));
  auto* t = aim->template getComponent<TouchAimT<TypeParam>>();
  this->frames();
  float y0 = t->orbitTilt();
  PointerEvent up;
  up.delta = {0, 100};
  t->OnDrag(&up);
  EXPECT_NEAR(t->orbitTilt(), y0 - 2, 1e-4f);
  for (int i = 0; i < 50; ++i) t->OnDrag(&up);
  EXPECT_EQ(t->orbitTilt(), -20);
  PointerEvent down;
  down.delta = {50, -10000};
  t->OnDrag(&down);
  EXPECT_EQ(t->orbitTilt(), 80);
  EXPECT_NEAR(t->orbitYaw(), 1, 1e-4f);
  t->OnDrag(nullptr);  // no pointer data: ignored
  EXPECT_EQ(t->orbitTilt(), 80);
  // Its own objects turn; the main camera does not.
  Quat camBefore = this->cam()->transform().rotation();
  t->OnDrag(&up);
  EXPECT_NEAR(this->find("PlayerRig/Player/AimTilt")->transform().eulerAngles().x, 78, 1e-3);
  EXPECT_NEAR(Quat::angle(camBefore, this->cam()->transform().rotation()), 0, 1e-4);
}

TYPED_TEST(CameraTest, CamerasGoOnWhenThePlayerIsDestroyed) {
  this->openRig();
  this->toShark();
  this->runFor(1);  // the swing runs
  Vec3 at = this->cam()->transform().position();
  this->engine_->destroy(this->player());
  this->frames();
  this->follow().setEnabled(true);
  this->cam()->template getComponent<FollowCamera>()->setEnabled(true);
  this->runFor(6);
  EXPECT_TRUE(this->cam() != nullptr);
  EXPECT_LT(Vec3::distance(this->cam()->transform().position(), at), 20);
}

TYPED_TEST(CameraTest, TouchAimStartsFromATiltBelowLevelWithoutAJump) {
  // A tilt of −10 reads back as 350; taken as read, the first drag would
  // clamp it to the upper limit of 80.
  ASSERT_TRUE(this->engine_->loadSceneNow("TestPlayer_" +
                                          std::string(TypeParam::kClassPrefix.substr(0, 3))));
  this->find("PlayerRig/Player/AimTilt")->transform().setLocalEulerAngles({-10, 0, 0});
  this->frames();
  auto* t = this->find(this->rigPath("PlayerControls/AimArea"))
                ->template getComponent<TouchAimT<TypeParam>>();
  EXPECT_NEAR(t->orbitTilt(), -10, 1e-3f);
  PointerEvent e;
  e.delta = {0, -50};
  t->OnDrag(&e);
  EXPECT_NEAR(t->orbitTilt(), -9, 1e-3f);
}

}  // namespace
}  // namespace tw::game
