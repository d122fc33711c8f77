// On-screen controls of the cross-platform virtual input: buttons held by a
// finger or by name, put into their released state, and the stick's axes,
// also when the screen changes size under it.
#include <gtest/gtest.h>

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiEventSystem.h"
#include "engine/ui/VirtualButton.h"
#include "engine/ui/VirtualJoystick.h"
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

// The game's stick as its controls canvas lays it out: a 1280 x 720 reference
// matched half by width and half by height, the knob hung 190 units in from
// the lower left corner of a group that stretches over the canvas.
class StickLayoutTest : public VirtualControlsTest {
 protected:
  StickLayoutTest() { Screen::reset(); }
  ~StickLayoutTest() override { Screen::reset(); }

  void SetUp() override {
    GameObject* canvasObj = engine_->createObject("PlayerControls");
    canvasObj->addComponent<RectTransform>();
    auto* canvas = canvasObj->addComponent<Canvas>();
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = 0.5f;
    GameObject* group = engine_->createObject("RobotControls", &canvasObj->transform());
    group->addComponent<RectTransform>()->setLayoutData({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    knob_ = engine_->createObject("Joystick", &group->transform());
    auto* rt = knob_->addComponent<RectTransform>();
    rt->setLayoutData({0, 0}, {0, 0}, {0.5f, 0.5f}, {120, 120});
    rt->setAnchoredPosition({190, 190});
    knob_->addComponent<Image>();
    stick_ = knob_->addComponent<VirtualJoystick>();
    stick_->movementRange = 100;
    frames(2);
  }
  // Where the canvas puts the knob's rest for the screen as it is now.
  Vec2 restOnScreen() const {
    float s = canvasOf(*knob_)->effectiveScale();
    return {190 * s, 190 * s};
  }
  Vec2 knobAt() const {
    Vec3 p = knob_->transform().position();
    return {p.x, p.y};
  }
  UiEventSystem& pointers() { return engine_->system<UiEventSystem>(); }

  GameObject* knob_ = nullptr;
  VirtualJoystick* stick_ = nullptr;
};

TEST_F(StickLayoutTest, AfterAResizeTheStickRestsWhereTheLayoutPutsIt) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{720, 1280}, Case{1920, 1080}, Case{1280, 720}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::setSize(c.w, c.h);
    frames();  // the canvas lays itself out again
    Vec2 base = restOnScreen();
    ASSERT_NEAR(knobAt().x, base.x, 1e-2);
    ASSERT_NEAR(knobAt().y, base.y, 1e-2);
    // A finger down on the base's centre that wanders and comes back reads
    // as a centred stick, and the knob sits on the base.
    frameWith([&] {
      pointers().pointerDown(1, base);
      pointers().pointerMove(1, base + Vec2{30, 0});
      pointers().pointerMove(1, base);
    });
    EXPECT_NEAR(in().axisRaw("Horizontal"), 0, 1e-4);
    EXPECT_NEAR(in().axisRaw("Vertical"), 0, 1e-4);
    EXPECT_NEAR(knobAt().x, base.x, 1e-2);
    EXPECT_NEAR(knobAt().y, base.y, 1e-2);
    // Dragged from there, the knob moves off the new base.
    frameWith([&] { pointers().pointerMove(1, base + Vec2{60, -20}); });
    EXPECT_NEAR(in().axisRaw("Horizontal"), 0.6f, 1e-4);
    EXPECT_NEAR(in().axisRaw("Vertical"), -0.2f, 1e-4);
    EXPECT_NEAR(knobAt().x, base.x + 60, 1e-2);
    EXPECT_NEAR(knobAt().y, base.y - 20, 1e-2);
    frameWith([&] { pointers().pointerUp(1, base + Vec2{60, -20}); });
    EXPECT_NEAR(knobAt().x, base.x, 1e-2);
    EXPECT_NEAR(knobAt().y, base.y, 1e-2);
    EXPECT_EQ(in().axisRaw("Horizontal"), 0);
  }
}

TEST_F(StickLayoutTest, ADragUnderWayWhenTheScreenChangesSizeEnds) {
  Vec2 base = restOnScreen();
  frameWith([&] {
    pointers().pointerDown(1, base);
    pointers().pointerMove(1, base + Vec2{0, 80});
  });
  ASSERT_NEAR(in().axisRaw("Vertical"), 0.8f, 1e-4);
  // The phone turns while the finger holds the stick.
  Screen::setSize(720, 1280);
  frames();
  Vec2 turned = restOnScreen();
  EXPECT_EQ(in().axisRaw("Vertical"), 0);
  EXPECT_EQ(stick_->value().y, 0);
  EXPECT_NEAR(knobAt().x, turned.x, 1e-2);
  EXPECT_NEAR(knobAt().y, turned.y, 1e-2);
  // The same finger steers nothing until it lifts...
  frameWith([&] { pointers().pointerMove(1, base + Vec2{0, 20}); });
  EXPECT_EQ(in().axisRaw("Vertical"), 0);
  EXPECT_NEAR(knobAt().y, turned.y, 1e-2);
  frameWith([&] { pointers().pointerUp(1, base + Vec2{0, 20}); });
  // ...and a new press steers from the new base.
  frameWith([&] {
    pointers().pointerDown(2, turned);
    pointers().pointerMove(2, turned + Vec2{-50, 0});
  });
  EXPECT_NEAR(in().axisRaw("Horizontal"), -0.5f, 1e-4);
  EXPECT_NEAR(knobAt().x, turned.x - 50, 1e-2);
}

}  // namespace
}  // namespace tw::test
