// The mission director and its clock, for both games from one table.
#include <gtest/gtest.h>

#include <set>

#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/level/CamStats.h"
#include "game/level/GameManager.h"
#include "game/level/StartMission.h"
#include "game/level/Timer.h"
#include "game/level/UIManager1.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

// Every case is written once and built for both games through V, with isGameOne<V> choosing the
// expected value where the games differ. Cases open the play scene, call the director or its clock
// directly, let frames or game time pass, then read back scene objects, stored preferences, host
// messages and the log. The scene has to be open before gm() or clock() is used, because both go
// through the director's static instance without a null check. The order of steps within a case is
// part of the check, since many expectations hold only before or after a given wait.
template <class V>
class MissionDirectorTest : public test::GameFixture {
 protected:
  void openPlay() { open(std::string(V::kPlayScene)); }
  // Reads the static instance anew on every call, so it follows the director through the repeated
  // openings in the spawn test.
  GameManagerT<V>& gm() { return *GameManagerT<V>::instance.get(); }
  TimerT<V>& clock() { return *gm().TimerRef.get(); }
  Image& image(std::string_view path) { return *find(path)->template getComponent<Image>(); }
  std::string missionText() {
    return find("Canvas/MissionDialog/MissionText")->template getComponent<Text>()->text;
  }
  // Takes number and text from the start point in the scene, so the dialog gets the same data that
  // the point holds. The point must exist, as neither lookup is checked.
  void openMission(int n) {
    auto* point = find("MissionStartPoints/MissionStart" + std::to_string(n))
                      ->template getComponent<StartMissionT<V>>();
    gm().ActiveMissionDailog(point->missionNumb, point->missionText);
  }
  // StartMission takes no argument: the mission is the one chosen by the dialog call before it, so
  // the order matters.
  void startMission(int n) {
    openMission(n);
    gm().StartMission();
  }
};

TYPED_TEST_SUITE(MissionDirectorTest, test::Variants);

TYPED_TEST(MissionDirectorTest, FirstPlayStartsAtSpawnZeroAndLaterOnesAtARandomPoint) {
  using V = TypeParam;
  // A gun other than 0 is stored first. Otherwise the check for 0 below would pass even if opening
  // the scene wrote nothing.
  this->setPref(V::Keys::currentGun, 2);
  this->openPlay();
  EXPECT_EQ(this->pref(V::Keys::currentGun), 0);
  EXPECT_EQ(this->pref(V::Keys::start), 1);
  Vec3 spawn0 = this->find("SpawnPoints/Spawn0")->transform().position();
  EXPECT_LT(Vec3::distance(this->gm().player->position(), spawn0), 0.5f);

  std::set<int> seen;
  // With four equally likely points, twelve openings would all land on the same one about once in
  // four million runs (4 * (1/4)^12), so the size check is practically stable.
  for (int i = 0; i < 12; ++i) {
    this->open(std::string(V::kPlayScene));
    Vec3 at = this->gm().player->position();
    for (int k = 0; k < 4; ++k) {
      Vec3 p = this->find("SpawnPoints/Spawn" + std::to_string(k))->transform().position();
      // Compares x and z only, so a height difference between the figure and the point does not
      // count.
      if (Vec3::distance(Vec3{at.x, 0, at.z}, Vec3{p.x, 0, p.z}) < 0.5f) seen.insert(k);
    }
  }
  EXPECT_GT(seen.size(), 1u);  // not always the same point
}

TYPED_TEST(MissionDirectorTest, HealthLevelSetsTheStartHealth) {
  using V = TypeParam;
  // The values do not simply rise with the level: 0, with no upgrade, starts at the full 100,
  // while level 1 starts at 65.
  const std::pair<int, float> cases[] = {{0, 100}, {1, 65}, {2, 85}, {3, 100}};
  for (auto [level, health] : cases) {
    this->setPref(V::Keys::healthLevel, level);
    this->openPlay();
    EXPECT_EQ(this->gm().playerHealth, health) << level;
    EXPECT_EQ(this->gm().totalHealth, health) << level;
  }
  // A hit of 10 at health level 3 takes a tenth of the bar.
  this->gm().ReducePlayerHealth(10);
  // The loop leaves the level 3 scene open, so the bar reads (100 - 10) / 100 = 0.9.
  EXPECT_NEAR(this->image("Canvas/HUD/HealthBar").fillAmount(), 0.9f, 1e-5f);
  EXPECT_TRUE(this->log_.contains("valuee of total health 100 total damage 10"));
}

TYPED_TEST(MissionDirectorTest, AHitToExactlyZeroKillsAndTheLossPanelFollows) {
  using V = TypeParam;
  this->setPref(V::Keys::healthLevel, 1);  // 65
  this->openPlay();
  // The object is destroyed later in this case. The Ref can still be asked whether it is alive,
  // which a plain pointer could not.
  Ref<GameObject> player(&this->gm().player->gameObject());
  // The button is held at the moment of death, so the check further down shows that dying releases
  // it.
  this->engine_->input().virtualInput().press("FireBullets");
  // 65 - 65 leaves exactly zero, the edge between living and dying.
  this->gm().ReducePlayerHealth(65);
  // The figure falls and can no longer be steered; a blast shows where it was.
  EXPECT_FALSE(player->template getComponent<CharacterLocomotionInput>()->enabled());
  EXPECT_FALSE(player->template getComponent<CharacterLocomotion>()->enabled());
  EXPECT_FALSE(player->template getComponent<PlayerControllerT<V>>()->enabled());
  EXPECT_FALSE(player->template getComponent<PlaneControllerT<V>>()->enabled());
  Ref<GameObject> blast(this->engine_->findByName("Blast"));
  EXPECT_TRUE(blast.alive());
  // Death needs one step before the animator reports its new state.
  this->frames();
  EXPECT_EQ(player->template getComponent<Animator>()->currentStateName(0), "Dead");
  EXPECT_FALSE(this->active("Canvas/Controls"));
  EXPECT_FALSE(this->engine_->input().virtualInput().button("FireBullets"));
  EXPECT_TRUE(this->gm().gameOver);
  this->gm().ReducePlayerHealth(5);  // no second death sequence
  // Body and blast are gone about two seconds after the hit, but the panel takes about three:
  // still hidden here, shown after one more second.
  this->runFor(2.05);
  EXPECT_FALSE(player.alive());
  EXPECT_FALSE(blast.alive());
  EXPECT_FALSE(this->active("Canvas/LoseDialog"));
  this->runFor(1.0);
  EXPECT_TRUE(this->active("Canvas/LoseDialog"));
  EXPECT_TRUE(this->sentHost(test::suffixed<V>("OpenGameOver") + "_Lose"));
  EXPECT_EQ(this->engine_->time().timeScale(), 0.0f);
}

TYPED_TEST(MissionDirectorTest, MissionDialogTypesAndShowsItsButtons) {
  using V = TypeParam;
  this->setFrameDt(0.02);
  this->openPlay();
  // Drops the messages sent while the scene opened, so the exact comparison below sees the
  // dialog's message alone.
  this->host.clear();
  // Read before the dialog opens, because the wait for the buttons is measured from this moment.
  double opened = this->engine_->time().time();
  this->openMission(0);
  auto* point =
      this->find("MissionStartPoints/MissionStart0")->template getComponent<StartMissionT<V>>();
  const std::string full = point->missionText;
  EXPECT_EQ(this->host, std::vector<std::string>{test::suffixed<V>("OpenActiveMissionDailog")});
  EXPECT_TRUE(this->active("Canvas/MissionDialog"));
  EXPECT_EQ(this->missionText(), "");
  // One character a frame at 0.02 s a frame, the first after the opening wait.
  this->frames(5);
  EXPECT_EQ(this->missionText(), full.substr(0, 5));
  // The remaining characters, one a frame. The mission text must have at least five for this count
  // to hold.
  this->frames(static_cast<int>(full.size()) - 5);
  EXPECT_EQ(this->missionText(), full);
  // Game two shows the buttons when typing ends; game one 7.5 s after opening.
  this->frames(1);
  EXPECT_EQ(this->active("Canvas/MissionDialog/Buttons"), !isGameOne<V>);
  // Looks 0.03 s before and 0.01 s after the 7.5 s mark. In game two the buttons are already up at
  // both moments.
  this->runUntilClock(opened + 7.5 - 0.03);
  EXPECT_EQ(this->active("Canvas/MissionDialog/Buttons"), !isGameOne<V>);
  this->runUntilClock(opened + 7.5 + 0.01);
  EXPECT_TRUE(this->active("Canvas/MissionDialog/Buttons"));
}

TYPED_TEST(MissionDirectorTest, ObjectiveCheckRunsTwoSecondsAfterTheLastReportAndWinsThreeLater) {
  using V = TypeParam;
  this->setFrameDt(0.02);
  this->openPlay();
  this->startMission(0);
  EXPECT_FALSE(this->active("MissionStartPoints"));
  EXPECT_TRUE(this->active("Objectives/Mission0"));
  EXPECT_FALSE(this->clock().stop);
  // No frame has run since the start, so the full 300 is still there.
  EXPECT_EQ(this->clock().timeLeft, 300.0f);
  GameObject* group = this->find("Objectives/Mission0");
  // Reports come at 0, 1 and 2 s and the loop ends at 3 s. Counted from the last report, the check
  // falls at 4 s: the clock still runs at 3.98 and has stopped at 4.02. The win panel is absent at
  // 6.92 and present at 7.12.
  for (int i = 0; i < 3; ++i) {
    // Takes the first child left in each round, so the group must hold three objectives at the
    // start.
    this->engine_->destroy(&group->transform().child(0)->gameObject());
    this->gm().updateSubObjective();
    this->runFor(1.0);
  }
  // Two seconds after the third report the group is checked: it is empty.
  this->runFor(0.98);
  EXPECT_FALSE(this->clock().stop);
  this->runFor(0.04);
  EXPECT_TRUE(this->clock().stop);
  this->runFor(2.9);
  EXPECT_FALSE(this->active("Canvas/WinDialog"));
  this->runFor(0.2);
  EXPECT_TRUE(this->active("Canvas/WinDialog"));
  EXPECT_TRUE(this->sentHost(test::suffixed<V>("OpenGameOver") + "_Win"));
  EXPECT_EQ(this->find("Canvas/WinDialog/LevelCash")->template getComponent<Text>()->text, "300");
  // A later loss shows nothing.
  this->gm().GameOver(false);
  EXPECT_FALSE(this->active("Canvas/LoseDialog"));
}

TYPED_TEST(MissionDirectorTest, TimeUpIsTheFirstFrameBelowZero) {
  // Half seconds are exact in binary, so the clock reaches 0.0 without a rounding error that could
  // tip it below zero early.
  this->setFrameDt(0.5);
  this->openPlay();
  this->startMission(1);
  this->clock().timeLeft = 1.0f;
  this->frames(2);  // 1.0 → 0.5 → 0.0: not below zero yet
  EXPECT_FALSE(this->clock().stop);
  // This step takes the clock to -0.5, the first value below zero.
  this->frames(1);
  EXPECT_TRUE(this->clock().stop);
  EXPECT_TRUE(this->log_.contains("comingggg here time up "));
  EXPECT_TRUE(this->active("Canvas/LoseDialog"));
  // The bar stops at 0 and does not follow the time into negative values.
  EXPECT_EQ(this->image("Canvas/HUD/TimeBar").fillAmount(), 0.0f);
}

TYPED_TEST(MissionDirectorTest, GameOneResetsTheTimeScaleEveryFrameWhileTheClockRuns) {
  using V = TypeParam;
  this->openPlay();
  this->startMission(0);
  this->gm().UIRef->ShowTimePopUp();
  // Both games slow down alike at first. They part in the next frame, when game one restores the
  // speed and drops the dialog.
  EXPECT_EQ(this->engine_->time().timeScale(), 0.01f);
  this->frames(1);
  if constexpr (isGameOne<V>) {
    EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
    EXPECT_FALSE(this->active("Canvas/MoreTimeDialog"));
  } else {
    EXPECT_EQ(this->engine_->time().timeScale(), 0.01f);
    EXPECT_TRUE(this->active("Canvas/MoreTimeDialog"));
  }
}

TYPED_TEST(MissionDirectorTest, ClosingTheDialogReturnsToFreePlay) {
  this->openPlay();
  this->openMission(2);
  // Mission 2 is used so that the return to 0 below shows as a change.
  EXPECT_EQ(this->gm().currentMissionNumb, 2);
  this->gm().DeActiveMissionDailog();
  EXPECT_EQ(this->gm().currentMissionNumb, 0);
  EXPECT_EQ(this->missionText(), " ");
  EXPECT_FALSE(this->active("Canvas/MissionDialog"));
  EXPECT_TRUE(this->active("MissionStartPoints"));
}

TYPED_TEST(MissionDirectorTest, ChangeCamTargetTakesTheTargetsCameraSettings) {
  using V = TypeParam;
  this->openPlay();
  auto* follow = this->gm().mainCam->gameObject().template getComponent<FollowCamera>();
  // A vehicle with settings of its own, then an object without any.
  GameObject* car = this->engine_->createObject("Car");
  auto* stats = car->template addComponent<CamStatsT<V>>();
  stats->distance = 12;
  stats->height = 6;
  stats->rotationDamping = 1.5f;
  stats->heightDamping = 0.5f;
  this->gm().ChangeCamTarget(car);
  EXPECT_EQ(follow->target.get(), &car->transform());
  // All four settings are compared in one go. The values are exact as floats, so no tolerance is
  // needed.
  EXPECT_EQ(std::vector<float>(
                {follow->distance, follow->height, follow->rotationDamping, follow->heightDamping}),
            std::vector<float>({12, 6, 1.5f, 0.5f}));
  GameObject* crate = this->engine_->createObject("Crate");
  // Cleared so that the count covers this one call: an object without settings logs a single
  // error, not one for each setting.
  this->log_.clear();
  this->gm().ChangeCamTarget(crate);
  EXPECT_EQ(follow->target.get(), &crate->transform());
  EXPECT_FLOAT_EQ(follow->distance, 12) << "the settings stay";
  EXPECT_EQ(this->log_.count(LogLevel::Error), 1);
}

}  // namespace
}  // namespace tw::game
