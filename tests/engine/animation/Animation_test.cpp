// The legacy clip player used for a car's own wreck animation.
#include <gtest/gtest.h>

#include "engine/animation/Animation.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace tw::test {
namespace {

class AnimationTest : public AnimationFixture {
 protected:
  // A clip that fails to parse fails the test here with the parser's message, but the null pointer
  // is still returned.
  static std::shared_ptr<AnimationClip> clip(const std::string& name, const std::string& text) {
    std::string err;
    auto c = AnimationClip::fromJson(name, json::parse(text), err);
    EXPECT_TRUE(c) << err;
    return c;
  }
  // A car with a child "Door", an event probe and an Animation holding two clips.
  Animation* car(bool playAutomatically) {
    GameObject* o = engine_->createObject("Car");
    engine_->createObject("Door", &o->transform());
    o->addComponent<EventProbe>();
    auto* a = o->addComponent<Animation>();
    a->playAutomatically = playAutomatically;
    // The event sits exactly on the clip's end, so it shows whether the final frame still fires
    // what it reaches.
    a->clip = clip("Wreck", R"({"length": 0.5,
        "tracks": [{"path": "Door", "property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 1]]]},
                   {"path": "", "property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 2, 0]]]}],
        "events": [{"time": 0.5, "op": "Mark", "arg": "wrecked"}]})");
    // Idle moves the door along x and Wreck along z, so the door's position tells which clip wrote
    // it.
    a->clips = {a->clip, clip("Idle", R"({"length": 1, "loop": true,
        "tracks": [{"path": "Door", "property": "position", "keys": [[0, [0, 0, 0]], [1, [1, 0, 0]]]}]})")};
    return a;
  }
  Vec3 door(Animation* a) { return a->transform().find("Door")->localPosition(); }
};

TEST_F(AnimationTest, PlayRunsTheDefaultClipToItsEndAndKeepsTheLastPose) {
  Animation* a = car(false);
  // Without playAutomatically these two frames must leave the pose alone. They still count in the
  // frame numbers expected below.
  frames(2);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(door(a), Vec3{});
  ASSERT_TRUE(a->play());
  frames(3);
  EXPECT_TRUE(a->isPlaying());
  // Three frames of 0.1 s are 0.3 s of a 0.5 s clip: 0.6 of the way, so z is 0.6 and the root's y
  // is 0.6 × 2 = 1.2.
  EXPECT_NEAR(door(a).z, 0.6f, 1e-4);
  EXPECT_NEAR(a->transform().localPosition().y, 1.2f, 1e-4)
      << "root tracks set the object's own pose";
  frames(2);
  EXPECT_FALSE(a->isPlaying());
  // The end is reached in frame 2 + 3 + 2 = 7.
  EXPECT_EQ(fired_, (std::vector<Fired>{{7, "wrecked"}}));
  frames(3);
  EXPECT_NEAR(door(a).z, 1, 1e-5);
  EXPECT_EQ(fired_.size(), 1u);
}

TEST_F(AnimationTest, PlayByNameAndUnknownNames) {
  Animation* a = car(false);
  ASSERT_TRUE(a->play("Idle"));
  frames(15);
  EXPECT_TRUE(a->isPlayingClip("Idle")) << "a looping clip plays on";
  // 1.5 s into a 1 s loop is 0.5 s into the second pass.
  EXPECT_NEAR(door(a).x, 0.5f, 1e-4);
  // An unknown name is refused without disturbing the clip that is playing, and asking twice logs
  // one warning.
  EXPECT_FALSE(a->play("Missing"));
  EXPECT_FALSE(a->play("Missing"));
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(a->isPlayingClip("Idle"));
  a->stop();
  frames();
  EXPECT_NEAR(door(a).x, 0.5f, 1e-4) << "stopping keeps the pose";
}

TEST_F(AnimationTest, PlaysAutomaticallyWhenEnabled) {
  Animation* a = car(true);
  frames();
  EXPECT_TRUE(a->isPlayingClip("Wreck"));
  // The first frame already advances the clip: 0.1 s of 0.5 s moves the door 0.2.
  EXPECT_NEAR(door(a).z, 0.2f, 1e-4);
}

TEST_F(AnimationTest, WithoutAClipPlayReturnsFalse) {
  GameObject* o = engine_->createObject("Car");
  auto* a = o->addComponent<Animation>();
  EXPECT_FALSE(a->play());
  frames();
  EXPECT_FALSE(a->isPlaying());
}

TEST_F(AnimationTest, DisabledAnimationHoldsItsTime) {
  Animation* a = car(false);
  a->play();
  frames(2);
  a->setEnabled(false);
  // These frames last 0.5 s, enough to finish the clip and fire its event if time still ran. The
  // door stays at 0.2 / 0.5 = 0.4.
  frames(5);
  EXPECT_NEAR(door(a).z, 0.4f, 1e-4);
  EXPECT_TRUE(fired_.empty());
}

}  // namespace
}  // namespace tw::test
