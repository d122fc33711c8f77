// A rig with parts missing, for both games from one table: every form still
// plays what it has, says once what is missing, and never crashes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/particles/ParticleSystem.h"
#include "game/player/RotateBody.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class BrokenRigTest : public test::PlayerFixture<V> {
 protected:
  // Loads the rig with a stored gun (which the player reads as it is
  // created), breaks it before its first frame, then plays the forms.
  void playBroken(const std::function<void()>& breakIt, int gun) {
    this->setFrameDt(0.02);
    this->setPref(V::Keys::currentGun, gun);
    ASSERT_TRUE(this->engine_->loadSceneNow(std::string("TestPlayer_") +
                                            std::string(V::kClassPrefix.substr(0, 3))));
    breakIt();
    this->frames();
    // Robot: walk, shoot in and out of shooting mode, fire a missile, kick.
    this->input().press("FireBullets");
    this->input().setAxis("Vertical", 1);
    this->runFor(0.5);
    this->robot().GroundShootingMode();
    this->runFor(1.2);
    this->tap("FireMissile");
    this->robot().GroundShootingMode();
    this->input().release("FireBullets");
    this->robot().Kick();
    this->runFor(1.7);
    // Shark, flying and firing, and back.
    this->toShark();
    this->runFor(5.6);
    this->input().press("FireBullets");
    this->input().setAxis("Horizontal", 1);
    this->runFor(0.5);
    this->input().release("FireBullets");
    this->input().setAxis("Horizontal", 0);
    this->input().setAxis("Vertical", 0);
    if (auto* plane = this->player()->template getComponent<PlaneControllerT<V>>())
      plane->RobotTransform();
    this->runFor(7.2);
  }
  GameObject* part(std::string_view path) { return this->find("PlayerRig/" + std::string(path)); }
};
TYPED_TEST_SUITE(BrokenRigTest, test::Variants);

TYPED_TEST(BrokenRigTest, MissingPartsAreNamedOnceAndNothingCrashes) {
  using V = TypeParam;
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    const char* line;  // a log line that names the gap (substring), or null
    bool robotAtEnd;   // the robot form is back at the end
    int gun = 0;       // the stored gun
  };
  const Case cases[] = {
      {"one robot emitter, a stored gun that needs the second",
       [this] { this->robot().bullets.resize(1); }, "bullets has no emitter 1", true, 2},
      {"no robot emitters", [this] { this->robot().bullets.clear(); }, "bullets has no emitters",
       true},
      {"no gun models, stored gun 1",
       [this] { this->robot().gunMesh = this->engine_->createObject("NoGuns"); },
       "has no model under gunMesh", true, 1},
      {"a gun model without muzzle and gun point",
       [this] {
         auto parts =
             this->part("Player/RobotBody/UpperBody/UpperArm/GunMesh/Gun0")->transform().children();
         for (Transform* c : parts) c->detachFromParent();
       },
       "has no gun point", true},
      {"one camera place", [this] { this->robot().camTargetObject.resize(1); }, "no aiming place",
       true},
      {"one plane gun", [this] { this->plane().bullets.resize(1); }, nullptr, true},
      {"no plane guns", [this] { this->plane().bullets.clear(); }, nullptr, true},
      {"an effect without its parts",
       [this] {
         auto parts = this->part("Transformer")->transform().children();
         for (Transform* c : parts) c->detachFromParent();
       },
       nullptr, true},
      {"no shark body", [this] { this->part("Player/SharkBody")->transform().detachFromParent(); },
       nullptr, true},
      {"no plane form component",
       [this] {
         this->engine_->destroy(this->player()->template getComponent<PlaneControllerT<V>>());
       },
       "the shark transformation does not start", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->log_.clear();
    this->playBroken(c.breakIt, c.gun);
    if (c.line) {
      EXPECT_TRUE(this->log_.contains(c.line));
      int lines = 0;
      for (auto& l : this->log_.lines()) lines += l.text.find(c.line) != std::string::npos;
      EXPECT_LE(lines, 2) << "named once (the second for a second press)";
    }
    EXPECT_EQ(this->robot().enabled(), c.robotAtEnd);
    EXPECT_TRUE(this->active("PlayerRig/Player/RobotBody"));
  }
}

TYPED_TEST(BrokenRigTest, ARobotFormWithoutItsComponentKeepsTheShark) {
  this->openRig();
  this->toShark();
  this->runFor(5.6);
  this->engine_->destroy(&this->robot());
  // A frame passes after the robot component is destroyed, before the change back is asked for.
  this->frames();
  this->plane().RobotTransform();
  // Seven seconds leave the change ample time, so a shark still enabled afterwards means it never
  // began.
  this->runFor(7);
  EXPECT_TRUE(this->plane().enabled());
  EXPECT_TRUE(this->log_.contains("the robot transformation does not start"));
}

TYPED_TEST(BrokenRigTest, FootStepsSoundOnlyWhileTheRobotBodyIsShown) {
  this->openRig();
  this->sounds.clear();
  this->robot().LeftFoot();
  this->robot().RightFoot();
  EXPECT_EQ(this->sounds.size(), 2u);
  // Hides the body alone. The same two calls then add nothing, so the count stays at 2.
  this->find("PlayerRig/Player/RobotBody")->setActive(false);
  this->robot().LeftFoot();
  this->robot().RightFoot();
  EXPECT_EQ(this->sounds.size(), 2u);
}

TYPED_TEST(BrokenRigTest, RotateBodySpinsFourHundredDegreesASecond) {
  this->openRig();
  GameObject* o = this->engine_->createObject("Spinner");
  o->template addComponent<RotateBodyT<TypeParam>>();
  // At 400 degrees a second, a frame of 1/30 s turns the body by 400 / 30 = 13.333 degrees.
  this->setFrameDt(1.0 / 30);
  this->frames();
  // Measured between two frames after the first, so start-up does not count. The angle is still
  // far below 360 and cannot wrap between the readings.
  float y0 = o->transform().eulerAngles().y;
  this->frames();
  EXPECT_NEAR(o->transform().eulerAngles().y - y0, 13.333f, 1e-2);
}

}  // namespace
}  // namespace tw::game
