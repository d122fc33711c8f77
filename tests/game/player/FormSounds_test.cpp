// The sounds of the player's forms as the rig binds them: each form's loop
// plays while that form is there and stops when it goes, the transformations
// there and back sound apart, and the water and the jet follow the player.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

template <class V>
class FormSoundsTest : public test::PlayerFixture<V> {
 protected:
  void SetUp() override { this->openRig(); }
  AudioSource* source(std::string_view part) {
    GameObject* o = this->find(this->rigPath(part));
    return o ? o->template getComponent<AudioSource>() : nullptr;
  }
  bool heard(std::string_view clip) const {
    return std::find(this->sounds.begin(), this->sounds.end(), clip) != this->sounds.end();
  }
};
TYPED_TEST_SUITE(FormSoundsTest, test::Variants);

TYPED_TEST(FormSoundsTest, TheSharksLoopsLastAsLongAsItsFormAndItsTimeUnderWater) {
  AudioSource* swim = this->source("Player/SharkBody");
  // The plane form's first gun carries the sound of both.
  ParticleSystem* gun = this->plane().bullets.empty() ? nullptr : this->plane().bullets[0].get();
  AudioSource* guns = gun ? gun->gameObject().template getComponent<AudioSource>() : nullptr;
  AudioSource* underwater = this->source("MainCamera/WaterBubbles");
  ASSERT_TRUE(swim && guns && underwater);
  EXPECT_FALSE(swim->isPlaying());

  this->toShark();
  EXPECT_TRUE(this->heard("transform"));
  EXPECT_FALSE(this->heard("transform_rev"));
  this->runFor(5.6);
  ASSERT_TRUE(this->plane().enabled());
  EXPECT_TRUE(swim->isPlaying());

  this->input().press("FireBullets");
  this->frames(2);
  EXPECT_TRUE(guns->isPlaying());
  this->runFor(1.0);  // longer than one pass of its clip: it loops
  EXPECT_TRUE(guns->isPlaying());
  this->input().release("FireBullets");
  this->frames(2);
  EXPECT_FALSE(guns->isPlaying());

  Rigidbody& b = this->body();
  b.teleport({0, 5, 80});
  this->frames(3);
  EXPECT_TRUE(underwater->isPlaying());
  b.teleport({0, 20, 0});
  this->frames(3);
  EXPECT_FALSE(underwater->isPlaying());

  this->plane().RobotTransform();
  EXPECT_TRUE(this->heard("transform_rev"));
  this->runFor(6.5);
  ASSERT_TRUE(this->robot().enabled());
  EXPECT_FALSE(swim->isPlaying());
}

template <class V>
class AirplaneSoundsTest : public FormSoundsTest<V> {};
using GameTwo = ::testing::Types<Zyr>;
TYPED_TEST_SUITE(AirplaneSoundsTest, GameTwo);

TYPED_TEST(AirplaneSoundsTest, TheJetSoundsWithTheAirplaneAtThePitchOfItsThrottle) {
  AudioSource* jet = this->source("Player/AirplaneBody");
  ASSERT_TRUE(jet);
  EXPECT_FALSE(jet->isPlaying());
  this->robot().AirplaneTransform();
  this->runFor(1.5);
  ASSERT_TRUE(this->plane().isAirPlaneMode);
  EXPECT_TRUE(jet->isPlaying());
  this->plane().PlaneForward(0.6f);
  this->frames(2);
  EXPECT_FLOAT_EQ(jet->pitch, 0.6f);
  this->runFor(2.0);
  this->plane().RobotTransformPlane();
  this->runFor(1.6);
  ASSERT_TRUE(this->robot().enabled());
  EXPECT_FALSE(jet->isPlaying()) << "no jet left running in robot form";
}

}  // namespace
}  // namespace tw::game
