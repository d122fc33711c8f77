// The player rig of both games: the starting robot form, the walk on the
// ground (slopes, steps, walls), and foot steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "game/camera/CameraSmoothFollow.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class RigTest : public test::PlayerFixture<V> {};
TYPED_TEST_SUITE(RigTest, test::Variants);

TYPED_TEST(RigTest, StartsAsAWalkingRobotWithoutAnErrorLine) {
  using V = TypeParam;
  this->openRig();
  for (auto& l : this->log_.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
  EXPECT_TRUE(this->robot().enabled());
  EXPECT_FALSE(this->plane().enabled());
  EXPECT_TRUE(this->shown("Player/RobotBody"));
  EXPECT_FALSE(this->shown("Player/SharkBody"));
  EXPECT_TRUE(this->body().useGravity());
  EXPECT_EQ(this->player()->template getComponent<CapsuleCollider>()->direction, 1);
  auto* cam = this->find(this->rigPath("MainCamera"));
  EXPECT_TRUE(cam->template getComponent<FollowCamera>()->enabled());
  EXPECT_FALSE(cam->template getComponent<CameraSmoothFollowT<V>>()->enabled());
  EXPECT_TRUE(this->shown("PlayerControls/RobotControls"));
  EXPECT_FALSE(this->shown("PlayerControls/PlaneControls"));
}

}  // namespace
}  // namespace tw::game

namespace tw::game {
namespace {

TYPED_TEST(RigTest, WalksAlongTheCameraHeadingOnTheGroundAndSlidesAlongAWall) {
  this->openRig();
  for (auto& l : this->log_.lines()) EXPECT_NE(l.level, LogLevel::Warning) << l.text;
  GameObject* p = this->player();
  Vec3 start = p->transform().position();
  this->input().setAxisSensitivity("Vertical", 0);
  this->input().setAxis("Vertical", 1);
  this->runFor(1.0);
  Vec3 after = p->transform().position();
  // The camera looks along +z: forward is +z, about moveSpeed a second.
  EXPECT_GT(after.z - start.z, 2.5f);
  EXPECT_LT(std::fabs(after.x - start.x), 0.3f);
  EXPECT_NEAR(after.y, 0.0f, 0.1f);  // on the ground, not sunk nor floating
  EXPECT_TRUE(p->template getComponent<CharacterLocomotion>()->grounded);
  EXPECT_EQ(p->template getComponent<Animator>()->currentStateName(0), "Walk");
  // Foot falls sound while the robot body is shown.
  EXPECT_GE(std::count(this->sounds.begin(), this->sounds.end(), "robot_step"), 1);

  // Into the wall at x = 11.5 at an angle: stopped across it, sliding along it.
  this->input().setAxis("Vertical", 0);
  this->runFor(0.5);
  p->template getComponent<Rigidbody>()->teleport({9, 0.05f, 0});
  // A camera held looking north, so "right" stays east.
  GameObject* cam = this->find(this->rigPath("MainCamera"));
  cam->template getComponent<FollowCamera>()->setEnabled(false);
  cam->transform().setRotation(Quat::identity());
  this->input().setAxisSensitivity("Horizontal", 0);
  this->input().setAxis("Horizontal", 1);
  this->input().setAxis("Vertical", 0.5f);
  this->runFor(2.0);
  Vec3 wall = p->transform().position();
  EXPECT_LT(wall.x, 11.5f - 0.45f);
  EXPECT_GT(wall.z, 1.5f);
}

TYPED_TEST(RigTest, ClimbsAStepAndARampButNotAWall) {
  this->openRig();
  GameObject* p = this->player();
  this->input().setAxisSensitivity("Vertical", 0);
  // The step (0.4 high) at z = -12 .. -8, walked onto from the south.
  p->template getComponent<Rigidbody>()->teleport({0, 0.05f, -16}, Quat::identity());
  this->frames();
  this->input().setAxis("Vertical", 1);
  this->runFor(1.2);
  EXPECT_GT(p->transform().position().y, 0.3f) << "on the step";
  // The ramp: 30 degrees, walked up.
  this->input().setAxis("Vertical", 0);
  p->template getComponent<Rigidbody>()->teleport({-10, 0.05f, -12.5f}, Quat::identity());
  this->runFor(0.3);
  this->input().setAxis("Vertical", 1);
  this->runFor(1.5);
  EXPECT_GT(p->transform().position().y, 0.8f) << "up the ramp";
  // A building's face is no step.
  this->input().setAxis("Vertical", 0);
  p->template getComponent<Rigidbody>()->teleport({0, 0.05f, 20}, Quat::identity());
  this->runFor(0.3);
  this->input().setAxis("Vertical", 1);
  this->runFor(1.5);
  EXPECT_LT(p->transform().position().y, 0.2f);
  EXPECT_LT(p->transform().position().z, 25.0f - 0.45f);
}

}  // namespace
}  // namespace tw::game
