// The transformations between the forms, for both games from one table of
// form × time × expected state, and their busy flags.
#include <gtest/gtest.h>

#include <functional>

#include "engine/physics/CapsuleCollider.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "engine/ui/Slider.h"
#include "game/camera/CameraSmoothFollow.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

// Drives both transformations on the engine's clock and compares the rig's state with what is due
// at set times. markNow stores the clock in mark_ and until runs frames up to mark_ plus an
// offset, so the mark has to be taken just before the press that is timed. planeForm and robotForm
// each want one controller on and the other off, so a half-done switch counts as neither.
template <class V>
class TransformationTest : public test::PlayerFixture<V> {
 protected:
  // Runs frames until `t` seconds after the mark.
  void until(double t) { this->runUntilClock(mark_ + t); }
  void markNow() { mark_ = this->engine_->time().time(); }
  bool planeForm() { return this->plane().enabled() && !this->robot().enabled(); }
  bool robotForm() { return this->robot().enabled() && !this->plane().enabled(); }
  bool smoothFollowOn() {
    return this->find(this->rigPath("MainCamera"))
        ->template getComponent<CameraSmoothFollowT<V>>()
        ->enabled();
  }
  int capsuleAxis() { return this->player()->template getComponent<CapsuleCollider>()->direction; }
  // 5.6 s is just past the arrival at 5.5 s. The ASSERT leaves only this helper; the calling test
  // goes on after a failure.
  void arriveAsShark() {
    this->toShark();
    this->runFor(5.6);
    ASSERT_TRUE(planeForm());
  }
  double mark_ = 0;
};
TYPED_TEST_SUITE(TransformationTest, test::Variants);

// The first character of `what` is the index into the probes, so there can be at most ten of them.
// Rows go in rising time, since the clock can't be run back.
struct Check {
  double t;  // seconds after the press
  const char* what;
  bool expected;
};

TYPED_TEST(TransformationTest, RobotToSharkAndBackAtTheirTimes) {
  using V = TypeParam;
  this->openRig();
  auto& T = *this;
  std::function<bool()> probes[] = {
      [&] { return T.shown("Transformer"); },                               // 0
      [&] { return T.shown("Player/RobotBody"); },                          // 1
      [&] { return T.planeForm(); },                                        // 2
      [&] { return T.shown("Player/SharkBody"); },                          // 3
      [&] { return T.smoothFollowOn(); },                                   // 4
      [&] { return T.capsuleAxis() == 2; },                                 // 5
      [&] { return T.body().useGravity(); },                                // 6
      [&] { return T.shown("PlayerControls/PlaneControls/RobotButton"); },  // 7
      [&] { return T.shown("SwingCamera"); },                               // 8
      [&] { return T.shown("PlayerControls/RobotControls/PlaneButton"); },  // 9
  };
  const Check outward[] = {
      {0.0, "0 effect", true},
      {0.0, "1 robot body", false},
      {0.0, "8 swing", true},
      {0.0, "9 plane button", false},  // no form button while the form changes
      {5.44, "9 plane button", false},
      {5.44, "2 plane form", false},
      {5.56, "2 plane form", true},
      {5.56, "3 shark body", true},
      {5.56, "0 effect", false},
      {5.56, "4 smooth follow", true},
      {5.56, "5 capsule z", true},
      {5.56, "6 gravity", false},
      {5.9, "8 swing", true},
      {6.06, "8 swing", false},
      {7.44, "7 robot button", false},
      {7.56, "7 robot button", true},
  };
  this->frames();
  this->markNow();
  this->toShark();
  for (const Check& c : outward) {
    this->until(c.t);
    EXPECT_EQ(probes[c.what[0] - '0'](), c.expected)
        << "to the shark at " << c.t << " s: " << c.what;
  }
  EXPECT_TRUE(this->robot().isTransforming());  // stays set through the plane form

  auto* slider = this->find(this->rigPath("PlayerControls/PlaneControls/Throttle"))
                     ->template getComponent<Slider>();
  slider->setValue(0.7f);
  EXPECT_FLOAT_EQ(this->plane().throttle(), 0.7f);
  this->markNow();
  this->plane().RobotTransform();
  const Check back[] = {
      {0.0, "3 shark body", false},   {0.0, "0 effect", true},
      {0.0, "7 robot button", false}, {5.94, "7 robot button", false},
      {5.94, "2 plane form", true},   {6.06, "2 plane form", false},
      {6.06, "1 robot body", true},   {6.06, "4 smooth follow", false},
      {6.06, "5 capsule z", false},   {6.06, "6 gravity", false},
      {7.06, "6 gravity", true},
  };
  EXPECT_TRUE(this->body().isKinematic());
  EXPECT_FLOAT_EQ(this->plane().throttle(), 0.0f);  // the slider went to 0 and told the plane form
  for (const Check& c : back) {
    this->until(c.t);
    EXPECT_EQ(probes[c.what[0] - '0'](), c.expected)
        << "to the robot at " << c.t << " s: " << c.what;
  }
  EXPECT_TRUE(this->robotForm());
  EXPECT_FALSE(this->body().isKinematic());
  EXPECT_FALSE(this->robot().isTransforming());
  // Game one's shark button comes back 2 s after the return; game two's stays.
  this->until(7.94);
  EXPECT_FALSE(this->shown("PlayerControls/RobotControls/PlaneButton") && isGameOne<V>);
  this->until(8.06);
  EXPECT_TRUE(this->shown("PlayerControls/RobotControls/PlaneButton"));
  if constexpr (isGameOne<V>) {
    EXPECT_TRUE(this->log_.contains("Inside ActuallTransformation"));
  } else {
    EXPECT_FALSE(this->log_.contains("Inside ActuallTransformation"));
  }
}

// The second press comes at 2 s and would arrive at 7.5 s if it counted. The form is checked at
// 5.6 s, after the first arrival, and at 8.6 s, after the second would have come. The way back is
// tested alike: a repeat at 1 s, then checks at 6.2 s and 7.2 s.
TYPED_TEST(TransformationTest, ASecondPressDuringATransformationDoesNothing) {
  this->openRig();
  this->toShark();
  this->runFor(2);
  this->toShark();  // again within 5.5 s
  this->robot().Kick();
  this->robot().GroundShootingMode();
  this->runFor(3.6);
  EXPECT_TRUE(this->planeForm());
  EXPECT_FALSE(this->robot().inShootingMode());
  this->runFor(3);
  EXPECT_TRUE(this->planeForm());  // no second arrival undid anything
  // In the plane form the robot's operations stay idle.
  this->robot().Kick();
  this->robot().Stomping();
  this->toShark();
  this->runFor(6);
  EXPECT_TRUE(this->planeForm());
  this->plane().RobotTransform();
  this->runFor(1);
  this->plane().RobotTransform();
  this->runFor(5.2);
  EXPECT_TRUE(this->robotForm());
  this->runFor(1);
  EXPECT_TRUE(this->robotForm());
}

TYPED_TEST(TransformationTest, TheRobotLandsUprightKeepingItsHeading) {
  this->openRig();
  this->arriveAsShark();
  // Pitch, yaw and roll are all set, so the landing has to clear 30 and 20 but keep 70.
  this->player()->transform().setEulerAngles({30, 70, 20});
  this->plane().RobotTransform();
  this->runFor(6.1);
  Vec3 e = this->player()->transform().eulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.z, 0, 1e-3);
  EXPECT_NEAR(e.y, 70, 1e-2);
}

}  // namespace
}  // namespace tw::game
