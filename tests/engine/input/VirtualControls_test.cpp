// On-screen controls of the cross-platform virtual input: buttons held by a
// finger or by name, put into their released state, and the stick's axes.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/VirtualButton.h"
#include "engine/input/VirtualJoystick.h"
#include "engine/ui/UiEvents.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

class VirtualControlsTest : public EngineFixture {
 protected:
  VirtualButton* makeButton(const std::string& name, const std::string& button) {
    GameObject* o = engine_->createObject(name);
    auto* b = o->addComponent<VirtualButton>();
    b->buttonName = button;
    return b;
  }
  InputLayer& in() { return engine_->input().virtualInput(); }
  // Runs one frame with `input` as its input phase, as the runner's commands
  // and device events are.
  void frameWith(const std::function<void()>& input) {
    engine_->runFrame(static_cast<double>(frame_) * dt_, dt_, input);
    ++frame_;
  }
};

TEST_F(VirtualControlsTest, FingerHoldsTheNamedButtonUntilItLifts) {
  VirtualButton* fire = makeButton("FireButton", "FireBullets");
  frames();
  frameWith([&] {
    PointerEvent e;
    UiEvents::pointerDown(fire->gameObject(), e);
  });
  EXPECT_TRUE(in().button("FireBullets"));
  EXPECT_TRUE(in().buttonDown("FireBullets"));
  EXPECT_TRUE(fire->pressed());
  frames();
  EXPECT_TRUE(in().button("FireBullets"));
  EXPECT_FALSE(in().buttonDown("FireBullets"));
  frameWith([&] {
    PointerEvent e;
    UiEvents::pointerUp(fire->gameObject(), e);
  });
  EXPECT_FALSE(in().button("FireBullets"));
  EXPECT_TRUE(in().buttonUp("FireBullets"));
}

TEST_F(VirtualControlsTest, ReleaseByNamePutsItIntoItsReleasedState) {
  VirtualButton* missile = makeButton("MissileButton", "FireMissile");
  missile->setEnabled(false);  // calls by name reach disabled components
  frameWith([&] { ASSERT_TRUE(missile->callOperation("Press")); });
  EXPECT_TRUE(in().buttonDown("FireMissile"));
  frameWith([&] { ASSERT_TRUE(missile->callOperation("Release")); });
  EXPECT_FALSE(in().button("FireMissile"));
  EXPECT_TRUE(in().buttonUp("FireMissile"));
  EXPECT_FALSE(missile->pressed());
  // Released also when something else held the name.
  frameWith([&] { in().press("FireMissile"); });
  frameWith([&] { missile->Release(); });
  EXPECT_FALSE(in().button("FireMissile"));
}

TEST_F(VirtualControlsTest, HidingAHeldControlLetsGoOfItsButtonOnly) {
  VirtualButton* robotFire = makeButton("RobotFire", "FireBullets");
  VirtualButton* missile = makeButton("Missile", "FireMissile");
  frameWith([&] {
    robotFire->Press();
    in().press("Jump");
  });
  robotFire->gameObject().setActive(false);
  missile->gameObject().setActive(false);  // held nothing: releases nothing
  EXPECT_FALSE(in().button("FireBullets"));
  EXPECT_TRUE(in().button("Jump"));
  frameWith([&] { in().press("FireMissile"); });
  missile->gameObject().setActive(true);
  missile->gameObject().setActive(false);
  EXPECT_TRUE(in().button("FireMissile"));
}

TEST_F(VirtualControlsTest, StickWritesTheAxesWithinItsRange) {
  GameObject* knob = engine_->createObject("Knob");
  knob->transform().setPosition({150, 150, 0});
  auto* stick = knob->addComponent<VirtualJoystick>();
  stick->movementRange = 100;
  frames();
  struct Step {
    Vec2 delta;
    float h, v;
  } steps[] = {
      {{50, 0}, 0.5f, 0},                               // half right
      {{0, -25}, 0.5f, -0.25f}, {{200, 0}, 1, -0.25f},  // stops at the range
      {{-150, 0}, 1, -0.25f},  // the finger is still beyond the range: 100 right
      {{-100, 0}, 0, -0.25f},
  };
  frameWith([&] {
    PointerEvent e;
    UiEvents::pointerDown(*knob, e);
    for (const Step& s : steps) {
      e.delta = s.delta;
      UiEvents::drag(*knob, e);
      EXPECT_FLOAT_EQ(in().axisRaw("Horizontal"), s.h);
      EXPECT_FLOAT_EQ(in().axisRaw("Vertical"), s.v);
    }
  });
  EXPECT_NEAR(knob->transform().position().x, 150, 1e-3);
  EXPECT_NEAR(knob->transform().position().y, 125, 1e-3);
  frameWith([&] {
    PointerEvent e;
    UiEvents::pointerUp(*knob, e);
  });
  EXPECT_EQ(in().axisRaw("Horizontal"), 0);
  EXPECT_EQ(in().axisRaw("Vertical"), 0);
  EXPECT_NEAR(knob->transform().position().y, 150, 1e-3);
}

TEST_F(VirtualControlsTest, StickLimitedToOneAxisLeavesTheOtherAlone) {
  GameObject* knob = engine_->createObject("Throttle");
  auto* stick = knob->addComponent<VirtualJoystick>();
  stick->axesToUse = VirtualJoystick::AxisOption::OnlyVertical;
  frames();
  in().setAxis("Horizontal", 0.75f);
  ASSERT_TRUE(UiEvents::drag(*knob, {40, 60}, 3));
  EXPECT_FLOAT_EQ(in().axisRaw("Horizontal"), 0.75f);
  EXPECT_FLOAT_EQ(in().axisRaw("Vertical"), 0);  // back to rest after the drag
}

}  // namespace
}  // namespace tw::test
