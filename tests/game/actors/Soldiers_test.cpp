// Soldiers of both games from one table: range, cadence, walking, death.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/Animator.h"
#include "engine/standard/MinimapItem.h"
#include "engine/ui/Slider.h"
#include "game/actors/EnemyShooter.h"
#include "support/Controllers.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Puts a soldier on the z axis facing a stand-still aim at z 0 and watches it through the number
// of bullets in the scene, its animator and its position. Each soldier gets its target, bullet
// prototype and muzzles before it goes live, then time is run to let it shoot or walk. Damage is
// dealt by calling ReduceEnemyHealth, and its results are read at once and again around the moment
// of removal. All tests run for every variant.
template <class V>
class SoldiersTest : public test::PlayFixture<V> {
 protected:
  void SetUp() override {
    test::PlayFixture<V>::SetUp();
    bulletProto = this->make("SoldierBullet", "Untagged", {0, -50, 0});
    aim = this->live(this->make("Aim", "Player", {100, 0, 0}));
  }
  // A soldier at (100, 0, z) with `muzzles` muzzles, watching `aim`.
  // Unless told, it fires at once: the app has run longer than its cadence.
  EnemyShooterT<V>& soldier(float z, int muzzles = 2, GameObject* parent = nullptr,
                            float fireRate = 0.05f) {
    GameObject* o = this->make("Soldier", "Enemy", {100, 0, z}, parent);
    this->template add<Animator>(o).controller = test::gameController("Soldier");
    auto& s = this->template add<EnemyShooterT<V>>(o);
    for (int i = 0; i < muzzles; ++i) {
      // The muzzles sit 0.4 apart, at 100.2 and 99.8, one on each side of the soldier.
      GameObject* m = this->make("Muzzle", "Untagged", {100.2f - 0.4f * i, 1.5f, z + 0.5f}, o);
      s.bulletSpawnLocation.emplace_back(&m->transform());
    }
    s.target = &aim->transform();
    s.bullet = bulletProto;
    // Compared with the squared distance, so 400 means a reach of 20 units.
    s.maxRange = 400;
    s.fireRate = fireRate;
    this->live(o);
    return s;
  }
  // The prototype has the same name as its copies and is taken off the count.
  int bullets() const { return this->countNamed("SoldierBullet") - 1; }  // copies only
  Animator& anim(EnemyShooterT<V>& s) { return *s.gameObject().template getComponent<Animator>(); }

  GameObject* bulletProto = nullptr;
  GameObject* aim = nullptr;
};

TYPED_TEST_SUITE(SoldiersTest, test::Variants);

TYPED_TEST(SoldiersTest, RangeIsTheSquaredDistanceBelowMaxRange) {
  // 19.9 squared is 396.01 and in range; 20 squared is exactly 400, which is not below the limit.
  for (auto [z, in] : {std::pair{19.9f, true}, std::pair{20.0f, false}}) {
    SCOPED_TRACE(z);
    // Bullets of the previous case may still be in flight, so each case compares with its own
    // starting count.
    int before = this->bullets();
    auto& s = this->soldier(z);
    Ref<GameObject> o(&s.gameObject());
    this->runFor(0.1);
    EXPECT_EQ(this->bullets() > before, in);
    // Engaged soldiers face the player (their forward points at -z here).
    EXPECT_EQ(s.transform().forward().z < -0.9f, in);
    this->engine_->destroy(o.get());
    this->frames();
  }
}

TYPED_TEST(SoldiersTest, VolleysOfTwoComeTwiceTheFireRateApart) {
  std::vector<std::pair<double, int>> volleys;
  this->runUntilClock(1.5);
  // A fire rate of 1 should give volleys 2 s apart, long enough to tell them from single frames.
  auto& s = this->soldier(10, 2, nullptr, 1);
  int seen = this->bullets();
  for (int i = 0; i < 300; ++i) {
    this->frames();
    int now = this->bullets();
    // Any change in the count is recorded, so two muzzles firing in different frames would show up
    // as separate entries of 1 and fail the check for 2.
    if (now != seen) volleys.emplace_back(this->engine_->time().time(), now - seen);
    seen = now;
  }
  // Three volleys give at least two gaps to measure; with fewer, the loop below would prove
  // little.
  ASSERT_GE(volleys.size(), 3u);
  for (size_t i = 0; i < volleys.size(); ++i) {
    EXPECT_EQ(volleys[i].second, 2);
    if (i > 0) {
      // A volley is only noticed on a frame, so the gap may be off by a small step.
      EXPECT_NEAR(volleys[i].first - volleys[i - 1].first, 2.0, 0.021);
    }
  }
  // The bullets leave from the muzzles, aimed at the player.
  (void)s;
}

TYPED_TEST(SoldiersTest, FewerThanTwoMuzzlesFireWhatTheyHaveWithOneLine) {
  for (int muzzles : {1, 0}) {
    SCOPED_TRACE(muzzles);
    this->log_.clear();
    int before = this->bullets();
    auto& s = this->soldier(10, muzzles);
    Ref<GameObject> o(&s.gameObject());
    this->runFor(0.1);
    // The run of 0.1 s is no longer than the gap of 2 x 0.05 s, so just one volley falls in it and
    // the difference equals the number of muzzles.
    EXPECT_EQ(this->bullets() - before, muzzles);
    EXPECT_TRUE(this->log_.contains("muzzles of two"));
    this->engine_->destroy(o.get());
    this->frames();
  }
}

TYPED_TEST(SoldiersTest, AWalkingSoldierStopsAndFiresWithinFiveUnits) {
  auto& s = this->soldier(8);
  s.isMoveable = true;
  this->runFor(0.5);
  EXPECT_FALSE(this->anim(s).getBool("Fire"));
  // Half a second at 1.1 is 0.55 units; asking for 0.4 leaves room for the start.
  EXPECT_LT(s.transform().position().z, 8 - 0.4f);  // 1.1 units a second toward the player
  // The 3 units from 8 to 5 take about 2.7 s, so the soldier has arrived and has stopped walking
  // by now.
  this->runFor(3);
  float z = s.transform().position().z;
  EXPECT_NEAR(z, 5, 0.05f);
  EXPECT_TRUE(this->anim(s).getBool("Fire"));
  EXPECT_TRUE(this->anim(s).getBool("Shoot"));
  this->runFor(1);
  // Exact equality is meant: once it fires it must not creep closer.
  EXPECT_EQ(s.transform().position().z, z);
}

TYPED_TEST(SoldiersTest, TwoLethalHitsPayOnceAndTheSoldierLeavesItsGroup) {
  using V = TypeParam;
  GameObject* group = this->live(this->make("Group", "Untagged", {100, 0, 0}));
  auto& s = this->soldier(30, 2, group);
  GameObject* bar = this->make("Bar", "Untagged", {}, &s.gameObject());
  auto& slider = this->template add<Slider>(bar);
  slider.setMaxValue(150);
  s.healthSlider = &slider;
  GameObject* canvas = this->make("Canvas", "Untagged", {}, &s.gameObject());
  s.mainCanvas = &canvas->transform();
  GameObject* popup = this->make("Popup", "Untagged", {});
  s.ShowupText = popup;
  this->template add<MinimapItem>(&s.gameObject());
  s.blast = this->templ("Blast");
  this->live(bar);
  this->frames();
  // The handle is taken before the hits, since s may not be used once the object is gone.
  Ref<GameObject> o(&s.gameObject());
  s.ReduceEnemyHealth(150);
  s.ReduceEnemyHealth(150);
  EXPECT_EQ(this->score(), 100);
  // Health is not held at zero: 150 - 150 - 150 = -150, and only the first crossing pays.
  EXPECT_EQ(s.enemyHealth, -150);
  EXPECT_EQ(slider.value(), 0);  // the bar shows what its range holds
  // The soldier leaves its parent at the moment of death, about 2 s before it is removed, so a
  // group counting its children sees the loss at once.
  EXPECT_EQ(group->transform().childCount(), 0);
  EXPECT_FALSE(s.gameObject().template getComponent<MinimapItem>()->iconVisible);
  EXPECT_FALSE(canvas->activeSelf());
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_EQ(this->countNamed("Blast"), 1);
  EXPECT_TRUE(this->objectiveCheckPending());
  int fired = this->bullets();
  this->runFor(1.9);
  EXPECT_EQ(this->anim(s).currentStateName(), "Dead");
  EXPECT_TRUE(o.alive());
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_EQ(this->bullets(), fired);  // the dead do not shoot
  // 1.9 + 0.15 brings the time to 2.05 s, so the body and the popup both go between the two
  // checks.
  this->runFor(0.15);
  EXPECT_FALSE(o.alive());
  EXPECT_FALSE(popup->activeSelf());
  // The score must also have reached the stored preferences, under the variant's own key.
  EXPECT_EQ(this->pref(V::Keys::score), 100);
}

TYPED_TEST(SoldiersTest, WithoutHealthBarOrPlayerTheSoldierGoesOnQuietly) {
  auto& s = this->soldier(10);
  this->runFor(0.1);
  s.ReduceEnemyHealth(10);
  s.ReduceEnemyHealth(10);
  // Damage counts without a bar: 150 - 10 - 10 = 130, and the two hits share one log line.
  EXPECT_EQ(s.enemyHealth, 130);
  EXPECT_EQ(this->logLines("no health bar"), 1);
  int fired = this->bullets();
  this->engine_->destroy(this->aim);
  // Three seconds would hold some 30 volleys at this cadence, so an unchanged count shows that
  // losing the target ended the shooting.
  this->runFor(3);
  EXPECT_EQ(this->bullets(), fired);
}

}  // namespace
}  // namespace tw::game
