// Dragons of both games from one table: waking, hunting, health and death.
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/standard/MinimapItem.h"
#include "engine/ui/Image.h"
#include "game/actors/DragonAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/DragonWithBazooka.h"
#include "support/Controllers.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Runs each test once for every variant, with a prey object at z 0 and dragons placed along the z
// axis, so a dragon's z is its distance from the prey. Hunting is checked by letting time pass and
// reading position, animator and log, while damage, missiles and fire breath are mostly triggered
// by direct calls. The last test instead spawns the level's own dragon template against the real
// player. Members are reached through this-> because the base class depends on V.
template <class V>
class DragonsTest : public test::PlayFixture<V> {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the prey is made with its helpers.
    test::PlayFixture<V>::SetUp();
    prey = this->live(this->make("Prey", "Player", {100, 10, 0}));
  }
  GameObject* dragon(float z) {
    GameObject* o = this->make("Dragon", "AIDragon", {100, 10, z});
    this->template add<Animator>(o).controller = test::gameController("Dragon");
    this->template add<DragonAIT<V>>(o).target = &prey->transform();
    this->template add<DragonHealthT<V>>(o);
    this->template add<MinimapItem>(o);
    return this->live(o);
  }
  DragonAIT<V>& ai(GameObject* o) { return *o->template getComponent<DragonAIT<V>>(); }
  DragonHealthT<V>& health(GameObject* o) { return *o->template getComponent<DragonHealthT<V>>(); }
  Animator& anim(GameObject* o) { return *o->template getComponent<Animator>(); }
  GameObject* prey = nullptr;
};

TYPED_TEST_SUITE(DragonsTest, test::Variants);

TYPED_TEST(DragonsTest, WakesBelowTwentyFliesToNineAndAttacksThere) {
  struct Case {
    float z;
    bool wakes;
  };
  // The limit is strict: a dragon at exactly 20 sleeps on and one at 19.9 wakes.
  for (Case k : {Case{20.0f, false}, Case{19.9f, true}}) {
    SCOPED_TRACE(k.z);
    GameObject* d = this->dragon(k.z);
    this->runFor(0.5);
    float z = d->transform().position().z;
    // A waking frame, then 2 units a second toward the player.
    EXPECT_EQ(z < k.z - 0.8f, k.wakes);
    // Only the sleeper is held to its exact starting z; the waking case is settled by the check
    // above, where half a second at 2 units a second gives at most 1 unit and 0.8 leaves room for
    // waking.
    EXPECT_EQ(z, k.wakes ? z : k.z);
    this->engine_->destroy(d);
    this->frames();
  }
  GameObject* d = this->dragon(9.5f);
  this->runFor(0.4);
  // The flight from 9.5 to 9 takes only about 0.25 s, so by now it may be starting, under way or
  // blending out, and any of these signs counts.
  EXPECT_TRUE(this->anim(d).getBool("fly") || this->anim(d).currentStateName() == "Fly" ||
              this->anim(d).isInTransition());
  this->runFor(0.5);
  EXPECT_NEAR(d->transform().position().z, 9, 0.05f);
  // At exactly 9 it attacks on the spot.
  d->transform().setPosition({100, 10, 9});
  this->runFor(0.6);
  EXPECT_EQ(d->transform().position().z, 9);
  EXPECT_EQ(this->anim(d).currentStateName(), "Attack");
  EXPECT_LT(d->transform().forward().z, -0.99f);  // facing the player
}

TYPED_TEST(DragonsTest, HiddenTargetHoldsTheHuntAndARemovedOneEndsItQuietly) {
  GameObject* d = this->dragon(15);
  this->runFor(0.2);
  // A hidden target still exists, so the hunt pauses without being given up and resumes once the
  // prey is shown again.
  this->prey->setActive(false);
  Vec3 at = d->transform().position();
  this->runFor(0.5);
  EXPECT_EQ(d->transform().position(), at);
  this->prey->setActive(true);
  this->runFor(0.2);
  EXPECT_LT(d->transform().position().z, at.z);
  // The player's death sequence removes the player object.
  this->engine_->destroy(this->prey);
  this->frames();
  // The position is read afresh because the dragon moved while the prey was back.
  at = d->transform().position();
  this->runFor(0.5);
  EXPECT_EQ(d->transform().position(), at);
  // Half a second of frames without a target must leave one line, not one a frame.
  EXPECT_EQ(this->logLines("dragon has no target"), 1);
}

TYPED_TEST(DragonsTest, BarFallsByDamageOverAHundredAndTwoLethalHitsPayOnce) {
  // At 40 the dragon is beyond its waking distance and stays idle while it is hit.
  GameObject* d = this->dragon(40);
  GameObject* barObj = this->live(this->make("Bar", "Untagged", {}));
  auto& bar = this->template add<Image>(barObj);
  auto& h = this->health(d);
  h.health = 300;
  h.healthbar = &bar;
  h.GetDamage(20);
  // The bar loses 20 / 100 = 0.2 whatever the health is; a share of the 300 would have left about
  // 0.93.
  EXPECT_NEAR(bar.fillAmount(), 0.8f, 1e-6f);
  EXPECT_EQ(h.health, 280);
  h.health = 100;
  Ref<GameObject> o(d);
  h.GetDamage(150);
  // The second hit lands in the same frame, while the object still exists, and must not raise the
  // score to 200.
  h.GetDamage(150);
  EXPECT_EQ(this->score(), 100);
  EXPECT_FALSE(d->template getComponent<MinimapItem>()->iconVisible);
  EXPECT_TRUE(this->objectiveCheckPending());
  this->frames();
  EXPECT_FALSE(o.alive());  // no death animation: gone at the end of the frame
  // A dragon without a bar still takes damage, with one line.
  GameObject* e = this->dragon(40);
  this->health(e).GetDamage(10);
  this->health(e).GetDamage(10);
  EXPECT_EQ(this->health(e).health, 80);
  EXPECT_EQ(this->logLines("dragon has no health bar"), 1);
}

TYPED_TEST(DragonsTest, BazookaFiresOneMissileAMuzzleAndFireBreathFollowsItsCalls) {
  // Built by hand instead of with dragon(), so that the fire and the muzzles are attached before
  // the whole object goes live.
  GameObject* d = this->make("Dragon", "AIDragon", {100, 10, 30});
  GameObject* fire = this->make("Fire", "Untagged", {100, 10, 29}, d);
  fire->setActive(false);
  auto& ai = this->template add<DragonAIT<TypeParam>>(d);
  ai.DragonFire = fire;
  auto& gun = this->template add<DragonWithBazookaT<TypeParam>>(d);
  GameObject* proto = this->make("Bazooka", "Untagged", {0, -50, 0});
  gun.bazooka = proto;
  for (float x : {-1.0f, 1.0f})
    gun.muzzle.emplace_back(&this->make("Muzzle", "Untagged", {100 + x, 10, 28}, d)->transform());
  this->live(d);
  gun.FireMissile();
  // The count includes the prototype itself: 1 + one copy for each of 2 muzzles = 3.
  EXPECT_EQ(this->countNamed("Bazooka"), 3);
  ai.EnableFire();
  EXPECT_TRUE(fire->activeSelf());
  ai.DisableFire();
  EXPECT_FALSE(fire->activeSelf());
}

TYPED_TEST(DragonsTest, TheLevelsDragonBreathesFireOnThePlayerAndNeverOnItself) {
  using V = TypeParam;
  Transform* player = this->gm().player.get();
  Vec3 at = player->position();
  // Six units behind the player and two up is about 6.3 away, inside the attack distance of 9, so
  // the dragon need not fly first.
  GameObject* d = this->engine_->spawn(this->templ(test::prefixed<V>("Dragon")),
                                       at - player->forward() * 6 + Vec3{0, 2, 0}, Quat{});
  ASSERT_NE(d, nullptr);
  d->template getComponent<DragonAIT<V>>()->target = player;
  float before = this->gm().playerHealth;
  this->runFor(4);  // one attack cycle: the breath, then the bazooka
  EXPECT_LT(this->gm().playerHealth, before);
  // The breath and the missiles start at the dragon's own body, so full health shows that neither
  // hurt it.
  EXPECT_EQ(this->health(d).health, 100);
  EXPECT_TRUE(this->log_.contains("name of other gameobject "));  // a bazooka missile struck
}

}  // namespace
}  // namespace tw::game
