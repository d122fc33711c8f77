// The plane form's flight for both games (the shark, and game two's
// airplane): the stick thresholds, the pitch limit, banking, thrust as an
// acceleration, the guns, and the sea volumes before and after the plane form
// was first enabled.
#include <gtest/gtest.h>

#include <functional>

#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/VirtualButton.h"
#include "game/player/SharkController.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class FlightTest : public test::PlayerFixture<V> {
 protected:
  void SetUp() override {
    this->openRig();
    for (const char* axis : {"Horizontal", "Vertical"}) this->input().setAxisSensitivity(axis, 0);
  }
  void fly() {
    this->toShark();
    this->runFor(5.6);
    ASSERT_TRUE(this->plane().enabled());
  }
  void stick(float h, float v) {
    this->input().setAxis("Horizontal", h);
    this->input().setAxis("Vertical", v);
  }
  Transform& root() { return this->player()->transform(); }
  Transform& bodyModel() { return *this->plane().planeBody.get(); }
  float farClip() {
    return this->find(this->rigPath("MainCamera"))->template getComponent<Camera>()->farClipPlane;
  }
};
TYPED_TEST_SUITE(FlightTest, test::Variants);

TYPED_TEST(FlightTest, SticksTurnAndPitchOnlyPastTheThresholdAndPitchStopsAtFifty) {
  this->fly();
  this->stick(0, 0);
  this->runFor(0.5);
  this->bodyModel().setLocalEulerAngles({0, 0, 10});
  float yaw = this->root().eulerAngles().y;
  for (float h : {0.5f, 0.8f, -0.8f}) {
    this->stick(h, 0.5f);
    this->frames(5);
    EXPECT_NEAR(this->root().eulerAngles().y, yaw, 1e-3) << h;
    EXPECT_NEAR(this->bodyModel().localEulerAngles().z, 10, 1e-3)
        << "neither turned nor levelled at " << h;
  }
  // Forward: 1 degree a step, down to a pitch of 50 and no further.
  this->stick(0, 1);
  this->frames(10);
  EXPECT_NEAR(this->root().eulerAngles().x, 10, 1e-2);
  EXPECT_NEAR(this->root().eulerAngles().z, 0, 1e-3);
  this->frames(60);
  EXPECT_NEAR(this->root().eulerAngles().x, 50, 1e-2);
  this->stick(0, -1);
  this->frames(120);
  EXPECT_NEAR(this->root().eulerAngles().x, 310, 1e-2);  // −50
  // Centred, the root eases back to level.
  this->stick(0, 0);
  this->frames(150);
  float pitch = this->root().eulerAngles().x;
  EXPECT_LT(std::min(pitch, 360 - pitch), 1.0f);
}

TYPED_TEST(FlightTest, TurnsBankTheBodyModelAndThrustAccelerates) {
  using V = TypeParam;
  this->fly();
  float yaw = this->root().eulerAngles().y;
  this->stick(1, 0);
  this->frames(10);
  EXPECT_NEAR(
      Quat::angle(Quat::euler(0, yaw + 10, 0), Quat::euler(0, this->root().eulerAngles().y, 0)), 0,
      0.05);
  float roll = this->bodyModel().localEulerAngles().z;
  EXPECT_NEAR(roll, 330, 1e-2);  // the shark's right bank stops at −30
  this->stick(-1, 0);
  this->frames(30);
  EXPECT_NEAR(this->bodyModel().localEulerAngles().z, 30, 1e-2);
  this->stick(0, 0);
  this->frames(100);
  roll = this->bodyModel().localEulerAngles().z;
  EXPECT_LT(std::min(roll, 360 - roll), 1.0f);

  // No throttle: the body keeps its velocity (less its own drag).
  Rigidbody& b = this->body();
  b.setVelocity({0, 0, 0});
  this->plane().PlaneForward(0);
  this->frames(10);
  EXPECT_LT(b.velocity().length(), 1e-3f);
  // Full throttle adds moveSpeed × step² a step along the nose, whatever the mass.
  this->plane().PlaneForward(1);
  b.setMass(5000);
  this->frames(10);
  EXPECT_GT(Vec3::dot(b.velocity(), this->root().forward()), 1.5f);
  EXPECT_LT(Vec3::dot(b.velocity(), this->root().forward()), 2.1f);
  if constexpr (!isGameOne<V>) {
    EXPECT_TRUE(this->shown("ThrustEffect"));
    this->plane().PlaneForward(0);
    this->frames();
    EXPECT_FALSE(this->shown("ThrustEffect"));
  }
}

TYPED_TEST(FlightTest, GunsStreamWhileFireIsHeldAndTheMissileButtonOnlySounds) {
  this->fly();
  auto* left = this->find("PlayerRig/Player/GunLeft")->template getComponent<ParticleSystem>();
  auto* right = this->find("PlayerRig/Player/GunRight")->template getComponent<ParticleSystem>();
  this->input().press("FireBullets");
  this->frames();
  EXPECT_TRUE(left->isPlaying());
  EXPECT_TRUE(right->isPlaying());
  this->input().release("FireBullets");
  this->frames();
  EXPECT_FALSE(left->isPlaying());
  int missiles = 0;
  this->engine_->forEachObject([&](GameObject& o) { missiles += o.name() == "PlayerMissile"; },
                               false);
  this->tap("FireMissile");
  EXPECT_EQ(missiles, 0);
}

// With fire held, the stream and its sound end when a return to the robot
// begins and when the form ends otherwise, and the form's own buttons are let
// go of and come back with the next flight.
TYPED_TEST(FlightTest, TheStreamEndsWhenTheFormIsLeft) {
  using V = TypeParam;
  auto* left = this->find("PlayerRig/Player/GunLeft")->template getComponent<ParticleSystem>();
  auto* right = this->find("PlayerRig/Player/GunRight")->template getComponent<ParticleSystem>();
  auto* sound = left->gameObject().template getComponent<AudioSource>();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(this->plane().fireButton.get(),
            this->find(this->rigPath("PlayerControls/PlaneControls/PlaneFire")));
  EXPECT_EQ(this->plane().missileButton.get(),
            this->find(this->rigPath("PlayerControls/PlaneControls/PlaneMissile")));
  struct Way {
    const char* name;
    std::function<void()> leave;
  };
  const Way ways[] = {
      {"shark to robot", [&] { this->plane().RobotTransform(); }},
      {"form disabled", [&] { this->plane().setEnabled(false); }},
  };
  for (const Way& w : ways) {
    if (!this->plane().enabled()) {
      if (!this->robot().enabled()) this->robot().setEnabled(true);
      this->runFor(8.5);
      this->fly();
    }
    EXPECT_TRUE(this->shown("PlayerControls/PlaneControls/PlaneFire")) << w.name;
    auto* fire = this->find(this->rigPath("PlayerControls/PlaneControls/PlaneFire"))
                     ->template getComponent<VirtualButton>();
    fire->Press();
    this->frames(3);
    ASSERT_TRUE(left->isPlaying() && right->isPlaying()) << w.name;
    ASSERT_TRUE(sound->isPlaying()) << w.name;
    w.leave();
    EXPECT_FALSE(left->isPlaying()) << w.name;
    EXPECT_FALSE(right->isPlaying()) << w.name;
    EXPECT_FALSE(sound->isPlaying()) << w.name;
    this->runFor(7);
    EXPECT_FALSE(left->isPlaying() || right->isPlaying() || sound->isPlaying()) << w.name;
    fire->Release();
  }
  EXPECT_FALSE(this->input().button("FireBullets"));
  if constexpr (!isGameOne<V>) {
    // The airplane's return ends the same stream.
    this->robot().setEnabled(true);
    this->runFor(8.5);
    double t0 = this->engine_->time().time();
    this->robot().AirplaneTransform();
    this->runUntilClock(t0 + 1.5);
    ASSERT_TRUE(this->plane().enabled());
    this->input().press("FireBullets");
    this->frames(3);
    ASSERT_TRUE(left->isPlaying());
    this->plane().RobotTransformPlane();
    EXPECT_FALSE(left->isPlaying() || right->isPlaying() || sound->isPlaying());
    this->runFor(3);
    EXPECT_FALSE(left->isPlaying() || right->isPlaying() || sound->isPlaying());
  }
}

TYPED_TEST(FlightTest, SeaVolumesBeforeAndAfterThePlaneFormWasFirstEnabled) {
  // Before: the look and the far clip of 350, but no log line; leaving puts
  // back the camera's own far clip.
  const float own = this->farClip();
  ASSERT_GT(own, 350);
  Rigidbody& b = this->body();
  b.teleport({0, 0.05f, 80});
  this->frames(3);
  EXPECT_TRUE(this->shown("PlayerControls/WaterImage"));
  EXPECT_TRUE(this->shown("MainCamera/WaterBubbles"));
  EXPECT_EQ(this->farClip(), 350);
  EXPECT_FALSE(this->logged("in"));
  b.teleport({0, 0.05f, 0});
  this->frames(3);
  EXPECT_FALSE(this->shown("PlayerControls/WaterImage"));
  EXPECT_EQ(this->farClip(), own);
  EXPECT_TRUE(this->logged("out"));
  // After the shark form: "in" each step, and the city's far clip again on
  // leaving, however often the shark dives.
  this->fly();
  this->frames(10);
  for (int dive = 0; dive < 2; ++dive) {
    SCOPED_TRACE(dive);
    this->log_.clear();
    b.teleport({0, 5, 80});
    this->frames(2);
    EXPECT_TRUE(this->logged("in"));
    EXPECT_EQ(this->farClip(), 350);
    EXPECT_FALSE(this->shown("PlayerControls/PlaneControls/RobotButton"));  // hidden under water
    b.teleport({0, 20, 0});
    this->frames(2);
    EXPECT_EQ(this->farClip(), own);
    EXPECT_TRUE(this->shown("PlayerControls/PlaneControls/RobotButton"));
  }
}

template <class V>
class AirplaneTest : public FlightTest<V> {};
using GameTwo = ::testing::Types<Zyr>;
TYPED_TEST_SUITE(AirplaneTest, GameTwo);

TYPED_TEST(AirplaneTest, RollsFreelyAndItsTransformationsKeepTheirTimes) {
  double t0 = this->engine_->time().time();
  this->robot().AirplaneTransform();
  EXPECT_TRUE(this->shown("PlaneTransformer"));
  EXPECT_FALSE(this->shown("Player/RobotBody"));
  this->runUntilClock(t0 + 1.36);
  EXPECT_FALSE(this->plane().enabled());
  this->runUntilClock(t0 + 1.44);
  EXPECT_TRUE(this->plane().enabled());
  EXPECT_TRUE(this->plane().isAirPlaneMode);
  EXPECT_TRUE(this->shown("Player/AirplaneBody"));
  EXPECT_FALSE(this->shown("PlaneTransformer"));
  EXPECT_TRUE(this->shown("PlayerControls/AirplaneControls"));
  EXPECT_EQ(this->plane().planeBody.get(),
            &this->find("PlayerRig/Player/AirplaneBody")->transform());
  this->runUntilClock(t0 + 3.36);
  EXPECT_FALSE(this->shown("PlayerControls/AirplaneControls/PlaneToRobotButton"));
  this->runUntilClock(t0 + 3.44);
  EXPECT_TRUE(this->shown("PlayerControls/AirplaneControls/PlaneToRobotButton"));

  // Turning right for 1 s at 50 steps a second rolls the airplane by 250 degrees.
  this->stick(1, 0);
  this->frames(50);
  EXPECT_NEAR(this->bodyModel().localEulerAngles().z, 110, 1e-2);
  this->stick(0, 0);

  double t1 = this->engine_->time().time();
  this->plane().RobotTransformPlane();
  EXPECT_TRUE(this->body().isKinematic());
  EXPECT_FALSE(this->shown("PlayerControls/AirplaneControls/PlaneToRobotButton"))
      << "no form button while the airplane changes";
  this->runUntilClock(t1 + 1.44);
  EXPECT_TRUE(this->plane().enabled());
  this->runUntilClock(t1 + 1.56);
  EXPECT_TRUE(this->robot().enabled());
  EXPECT_FALSE(this->shown("PlayerControls/AirplaneControls"));
  EXPECT_FALSE(this->shown("PlaneTransformer"));
  EXPECT_FALSE(this->body().useGravity());
  this->runUntilClock(t1 + 2.56);
  EXPECT_TRUE(this->body().useGravity());

  // The shark button (which also points the banked body at the shark) clears
  // the airplane flag, so the shark banks within its limit again.
  this->runFor(0.1);
  EXPECT_TRUE(this->find(this->rigPath("PlayerControls/RobotControls/PlaneButton"))
                  ->template getComponent<Button>()
                  ->click());
  this->runFor(5.6);
  EXPECT_FALSE(this->plane().isAirPlaneMode);
  EXPECT_EQ(this->plane().planeBody.get(), &this->find("PlayerRig/Player/SharkBody")->transform());
  this->stick(-1, 0);
  this->frames(50);
  EXPECT_NEAR(this->bodyModel().localEulerAngles().z, 30, 1e-2);
}

// The airplane fires the plane form's guns, which hang on the player: with
// the shark's body hidden they still stream bullets.
TYPED_TEST(AirplaneTest, TheAirplaneFiresThePlaneFormsGuns) {
  double t0 = this->engine_->time().time();
  this->robot().AirplaneTransform();
  this->runUntilClock(t0 + 1.5);
  ASSERT_TRUE(this->plane().isAirPlaneMode);
  EXPECT_FALSE(this->shown("Player/SharkBody"));
  this->input().press("FireBullets");
  this->frames(10);
  for (const char* gun : {"PlayerRig/Player/GunLeft", "PlayerRig/Player/GunRight"}) {
    auto* ps = this->find(gun)->template getComponent<ParticleSystem>();
    EXPECT_TRUE(ps->isActiveAndEnabled()) << gun;
    EXPECT_GT(ps->particleCount(), 0) << gun;
  }
  this->input().release("FireBullets");
}

TYPED_TEST(AirplaneTest, TheSharkBodysGravitySwitchAlternates) {
  auto* shark = this->player()->template getComponent<SharkControllerT<TypeParam>>();
  this->body().setUseGravity(false);
  shark->ChangeGround();
  EXPECT_TRUE(this->body().useGravity());
  shark->ChangeGround();
  EXPECT_FALSE(this->body().useGravity());
}

}  // namespace
}  // namespace tw::game
