// The bodies' clips as shipped: every track of every animated object of the
// play scenes moves a part that is there, the robot's walk swings its legs
// in step with its foot falls, each blow has its limb out when its effect
// fires, and the transformation folds the robot into the shark, which then
// swims with its tail without allocating.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "support/heap/HeapCounter.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

constexpr const char* kLegs = "RobotBody/LookRobotLegs/";
const std::string kFootL = std::string(kLegs) + "LookHipL/LookKneeL/LookAnkleL/LookFootL";
const std::string kFootR = std::string(kLegs) + "LookHipR/LookKneeR/LookAnkleR/LookFootR";
const std::string kFist = "RobotBody/UpperBody/UpperArm/LookRobotArm/LookFist";

template <class V>
class RigMotionTest : public test::PlayerFixture<V> {
 protected:
  Animator& anim() const { return *this->player()->template getComponent<Animator>(); }
  // A part of the player, in the player's own frame (x right, y up, z ahead).
  Vec3 at(const std::string& part) const {
    Transform* t = this->player()->transform().find(part);
    EXPECT_NE(t, nullptr) << part;
    return t ? this->player()->transform().inverseTransformPoint(t->position()) : Vec3{};
  }
  const AnimationClip* clip(std::string_view name) const {
    for (const auto& c : anim().controller.get()->clips())
      if (c->name() == name) return c.get();
    return nullptr;
  }
  double eventTime(std::string_view clipName, std::string_view op) const {
    const AnimationClip* c = clip(clipName);
    EXPECT_NE(c, nullptr) << clipName;
    if (c)
      for (const ClipEvent& e : c->events())
        if (e.op == op) return e.time;
    ADD_FAILURE() << clipName << " has no event " << op;
    return 0;
  }
  // Steps frames until the state has played `seconds` of its clip.
  void playUntil(std::string_view state, double seconds) {
    const AnimationClip* c = clip(state);
    ASSERT_NE(c, nullptr) << state;
    for (int i = 0; i < 500; ++i) {
      if (anim().isInState(state) && anim().normalizedTime() * c->length() >= seconds - 1e-6)
        return;
      this->frames();
    }
    FAIL() << state << " never reached " << seconds << " s";
  }
};
TYPED_TEST_SUITE(RigMotionTest, test::Variants);

TYPED_TEST(RigMotionTest, EveryTrackOfThePlayScenesMovesAPartThatIsThere) {
  this->open(test::prefixed<TypeParam>("GamePlay"));
  std::set<std::string> animated;
  auto check = [&](GameObject& o, const AnimationClip& c) {
    EXPECT_FALSE(c.tracks().empty()) << o.path() << ": clip " << c.name() << " moves nothing";
    for (const ClipTrack& t : c.tracks())
      EXPECT_NE(o.transform().find(t.path), nullptr)
          << o.path() << ": clip " << c.name() << ": no part at \"" << t.path << "\"";
  };
  this->engine_->forEachObject([&](GameObject& o) {
    if (auto* a = o.getComponent<Animator>(); a && a->controller.get()) {
      animated.insert(a->controller.get()->name());
      for (const auto& c : a->controller.get()->clips()) check(o, *c);
    }
    if (auto* a = o.getComponent<Animation>(); a && a->clip.get()) check(o, *a->clip.get());
  });
  // The player's forms and their effect, and the level's creatures.
  for (const char* c :
       {"RigTransformer", "RigSharkBody", "Soldier", "SoldierWalker", "Dragon", "Shark"})
    EXPECT_TRUE(animated.count(c)) << c;
  EXPECT_EQ(animated.count("RigAirplaneBody"), isGameOne<TypeParam> ? 0u : 1u);
  EXPECT_EQ(animated.count("Civilian"), isGameOne<TypeParam> ? 0u : 1u);
  for (auto& l : this->log_.lines())
    EXPECT_EQ(l.text.find("no object at path"), std::string::npos) << l.text;
}

TYPED_TEST(RigMotionTest, TheWalkSwingsTheLegsInStepWithTheFootFalls) {
  this->openRig();
  this->input().setAxisSensitivity("Vertical", 0);
  this->input().setAxis("Vertical", 1);
  this->runFor(1.0);
  ASSERT_TRUE(this->anim().isInState("Walk"));
  // Each foot is furthest ahead when its foot-fall event comes, the other
  // one behind it; half a stride later the two have changed places.
  const double loop = std::floor(this->anim().normalizedTime()) + 1;
  struct Fall {
    const char* op;
    const std::string& ahead;
    const std::string& behind;
  };
  for (const Fall& f : {Fall{"LeftFoot", kFootL, kFootR}, Fall{"RightFoot", kFootR, kFootL}}) {
    this->playUntil("Walk", (loop * 1.0) + this->eventTime("Walk", f.op));
    Vec3 a = this->at(f.ahead), b = this->at(f.behind);
    EXPECT_GT(a.z - b.z, 0.5f) << f.op;
    EXPECT_LT(std::min(a.y, b.y), 0.12f) << f.op << ": a foot on the ground";
  }
}

TYPED_TEST(RigMotionTest, EachBlowHasItsLimbOutWhenItLands) {
  this->openRig();
  this->frames(5);
  const Vec3 restFist = this->at(kFist), restFoot = this->at(kFootR);
  EXPECT_LT(restFist.z, 0.35f) << "the gun arm hangs at rest";
  EXPECT_LT(restFoot.y, 0.12f);
  struct Blow {
    const char* state;
    std::function<void(PlayerControllerT<TypeParam>&)> start;
    const char* event;  // or at `time` into the clip
    double time;
    const std::string& part;
    std::function<void(Vec3)> expect;
    double earlier;  // when not 0: a time before the blow, and the limb's place then
    std::function<void(Vec3)> expectEarlier;
  };
  const Blow blows[] = {
      {"Punch", [](auto& pc) { pc.Punch(); }, "PunchEffect", 0, kFist,
       [](Vec3 p) {
         EXPECT_GT(p.z, 0.8f) << "the fist is thrust ahead";
         EXPECT_GT(p.y, 1.3f);
       },
       0, nullptr},
      // The kick's hit comes 0.25 s after the press, from the robot's code.
      {"Kick", [](auto& pc) { pc.Kick(); }, nullptr, 0.25, kFootR,
       [](Vec3 p) {
         EXPECT_GT(p.z, 0.6f) << "the foot is out ahead";
         EXPECT_GT(p.y, 0.5f);
       },
       0, nullptr},
      {"Stomp", [](auto& pc) { pc.Stomping(); }, "StompHit", 0, kFootR,
       [](Vec3 p) { EXPECT_LT(p.y, 0.15f) << "the foot has come down"; }, 0.4,
       [](Vec3 p) { EXPECT_GT(p.y, 0.35f) << "the foot is raised for the stomp"; }},
  };
  for (const Blow& b : blows) {
    b.start(this->robot());
    if (b.earlier > 0) {
      this->playUntil(b.state, b.earlier);
      b.expectEarlier(this->at(b.part));
    }
    this->playUntil(b.state, b.event ? this->eventTime(b.state, b.event) : b.time);
    b.expect(this->at(b.part));
    this->runFor(2.0);  // free again
  }
}

TYPED_TEST(RigMotionTest, TheTransformationFoldsTheRobotIntoTheSharkThatSwims) {
  this->openRig();
  GameObject* fx = this->find(this->rigPath("Transformer"));
  ASSERT_NE(fx, nullptr);
  auto scale = [&](const char* part) {
    Transform* t = fx->transform().find(part);
    EXPECT_NE(t, nullptr) << part;
    return t ? t->lossyScale().x / fx->transform().lossyScale().x : 0.0f;
  };
  this->toShark();
  this->runFor(0.3);
  EXPECT_GT(scale("LookMorphRobot"), 0.9f);
  EXPECT_LT(scale("LookMorphShark"), 0.05f);
  this->runFor(5.0);  // 5.3 s: the shark form arrives at 5.5 s
  EXPECT_LT(scale("LookMorphRobot"), 0.05f);
  EXPECT_GT(scale("LookMorphShark"), 0.9f);
  this->runFor(1.0);
  ASSERT_TRUE(this->shown("Player/SharkBody"));
  Transform* tail =
      this->find(this->rigPath("Player/SharkBody"))->transform().find("LookShark/LookTail");
  ASSERT_NE(tail, nullptr);
  Quat a = tail->localRotation();
  this->runFor(0.5);
  EXPECT_GT(Quat::angle(a, tail->localRotation()), 10.0f) << "the tail sweeps";
  // Swimming frames allocate nothing.
  if (!test::canCountAllocations()) return;
  this->engine_->removeObserver(this->observer_);
  test::startCountingAllocations();
  this->frames(50);
  EXPECT_EQ(test::stopCountingAllocations(), 0);
}

}  // namespace
}  // namespace tw::game
