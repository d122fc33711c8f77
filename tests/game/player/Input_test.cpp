// The input mapping (InputControl) for both games: buttons, the radial dead
// zone with its edges, the look acceleration on the smoothed frame time, the
// pad's edges; and that it and free look allocate nothing in steady frames.
#include <gtest/gtest.h>

#include <cmath>

#include "game/camera/SmoothMouseLook.h"
#include "game/player/InputControl.h"
#include "support/heap/HeapCounter.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class InputTest : public test::PlayerFixture<V> {
 protected:
  void SetUp() override {
    this->openRig();
    for (const char* axis : {"Joystick Move X", "Joystick Move Y", "Joystick Look X",
                             "Joystick Look Y", "Xbox Dpad X", "Xbox Dpad Y"})
      this->touch().setAxisSensitivity(axis, 0);
  }
  InputControlT<V>& map() {
    return *this->find(this->rigPath("MainCamera"))->template getComponent<InputControlT<V>>();
  }
};
TYPED_TEST_SUITE(InputTest, test::Variants);

TYPED_TEST(InputTest, ButtonsAndTheirPairs) {
  auto& m = this->map();
  this->touch().press("Left");
  this->touch().press("Right");
  this->touch().press("Forward");
  this->frames();
  EXPECT_EQ(m.moveXButton, 0);
  EXPECT_EQ(m.moveYButton, 1);
  this->touch().release("Right");
  this->touch().press("Back");
  this->touch().setAxis("Xbox R Trigger", 0.1f);
  this->touch().setAxis("Xbox L Trigger", 0.11f);
  this->frames();
  EXPECT_EQ(m.moveXButton, -1);
  EXPECT_EQ(m.moveYButton, 0);
  EXPECT_FALSE(m.fireHold) << "a trigger of exactly 0.1 is no fire";
  EXPECT_TRUE(m.zoomHold);
  this->frameWith([&] { this->touch().press("Select Weapon 0"); });
  EXPECT_TRUE(m.selectWeap0Press);
  EXPECT_FALSE(m.selectWeap9Press);
  this->frames();
  EXPECT_FALSE(m.selectWeap0Press);
}

TYPED_TEST(InputTest, RadialDeadZoneAndItsEdges) {
  auto& m = this->map();
  struct Case {
    float deadzone, x, y, length;
  };
  const Case cases[] = {
      {0.25f, 0.2f, 0, 0},
      {0.25f, 0.25f, 0, 0},
      {0.25f, 0, 1, 1},
      {0.25f, 0.375f, 0.5f, 0.5f},
      {0.25f, 0, 0, 0},
      {0, 0, 0, 0},  // centred with no dead zone: nothing to normalise
      {0, 0.3f, 0.4f, 0.5f},
      {1, 0, 1, 0},
      {1, 0.6f, 0.8f, 0},            // the whole range is dead
      {0.25f, NAN, 0.5f, 1.0f / 3},  // a value that is no number reads as 0
  };
  for (const Case& c : cases) {
    m.deadzone = c.deadzone;
    this->touch().setAxis("Joystick Move X", c.x);
    this->touch().setAxis("Joystick Move Y", c.y);
    this->touch().setAxis("Joystick Look X", c.x);
    this->touch().setAxis("Joystick Look Y", c.y);
    this->frames();
    EXPECT_TRUE(std::isfinite(m.moveX) && std::isfinite(m.moveY)) << c.deadzone << " " << c.x;
    EXPECT_TRUE(std::isfinite(m.lookX) && std::isfinite(m.lookY))
        << c.deadzone << " " << c.x << " " << m.lookX << " " << m.lookY;
    EXPECT_NEAR(std::hypot(m.moveX, m.moveY), c.length, 1e-5f)
        << c.deadzone << " " << c.x << " " << c.y;
  }
}

TYPED_TEST(InputTest, LookStickAcceleratesOnTheSmoothedFrameTime) {
  auto& m = this->map();
  this->setFrameDt(1.0 / 60);
  // 0.625 leaves 0.5 after the default dead zone: 0.5² × 60 fps × 1/60 s.
  for (float stick : {0.625f, -0.625f}) {
    this->touch().setAxis("Joystick Look X", stick);
    this->frames(10);
    EXPECT_NEAR(m.lookX, stick > 0 ? 0.25f : -0.25f, 1e-4f);
  }
  this->touch().setAxis("Joystick Look X", 0);
  this->touch().setAxis("Mouse X", 3);
  this->frames();
  EXPECT_NEAR(m.lookX, 3, 1e-5f);  // raw mouse movement passes as it is
}

TYPED_TEST(InputTest, PadPressesOnTheFirstFrameOfAHold) {
  auto& m = this->map();
  this->touch().setAxis("Xbox Dpad X", 1);
  bool presses[3], holds[3];
  for (int i = 0; i < 3; ++i) {
    this->frames();
    presses[i] = m.xboxDpadRightPress;
    holds[i] = m.xboxDpadRightHold;
  }
  EXPECT_TRUE(presses[0] && !presses[1] && !presses[2]);
  EXPECT_TRUE(holds[0] && holds[1] && holds[2]);
  this->touch().setAxis("Xbox Dpad X", 0);
  this->frames();
  EXPECT_FALSE(m.xboxDpadRightHold);
  this->touch().setAxis("Xbox Dpad X", 1);
  this->frames();
  EXPECT_TRUE(m.xboxDpadRightPress);
  // Left: its own press; straight back to right keeps the left press until 0.
  this->touch().setAxis("Xbox Dpad X", -1);
  this->frames();
  EXPECT_TRUE(m.xboxDpadLeftPress && m.xboxDpadLeftHold && !m.xboxDpadRightHold);
  this->touch().setAxis("Xbox Dpad X", 1);
  this->frames();
  EXPECT_TRUE(m.xboxDpadRightHold && m.xboxDpadRightPress && !m.xboxDpadLeftHold);
  EXPECT_TRUE(m.xboxDpadLeftPress);
  this->touch().setAxis("Xbox Dpad X", 0);
  this->frames();
  EXPECT_FALSE(m.xboxDpadLeftPress);
  this->touch().setAxis("Xbox Dpad Y", -1);
  this->frames();
  EXPECT_TRUE(m.xboxDpadDownPress && m.xboxDpadDownHold && !m.xboxDpadUpHold);
}

TYPED_TEST(InputTest, MappingAndFreeLookAllocateNothingInSteadyFrames) {
  if (!test::canCountAllocations()) GTEST_SKIP() << "allocations are not counted in this build";
  this->robot().GroundShootingMode();
  this->touch().setAxis("Joystick Look X", 0.35f);
  this->touch().setAxis("Joystick Look Y", -0.3f);
  this->input().press("FireBullets");
  this->input().setAxisSensitivity("Vertical", 0);
  this->input().setAxis("Vertical", 1);
  this->runFor(1.5);  // pools and lists have grown; free look is past its first second
  // Only the tests' own recording of sounds and host texts would allocate.
  this->engine_->removeObserver(this->observer_);
  this->log_.clear();
  size_t logLines = 0;
  test::startCountingAllocations();
  this->frames(100);
  EXPECT_EQ(test::stopCountingAllocations(), 0);
  EXPECT_EQ(this->log_.lines().size(), logLines);
  for (size_t i = logLines; i < this->log_.lines().size(); ++i)
    ADD_FAILURE() << this->log_.lines()[i].text;
}

}  // namespace
}  // namespace tw::game
