// Particle guns, missiles and physical bullets against every kind of
// target, for both games from one table.
#include <gtest/gtest.h>

#include <functional>

#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/standard/TrafficCar.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/Barrels.h"
#include "game/combat/BulletScript.h"
#include "game/combat/CarDamage.h"
#include "game/combat/EnableExpolosion.h"
#include "game/combat/MissileMover.h"
#include "game/combat/MoverBullet.h"
#include "game/combat/Strikes.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

template <class V>
class ProjectilesTest : public test::PlayFixture<V> {
 protected:
  // A target of one kind at `at`, with its damage component.
  GameObject* target(std::string_view kind, Vec3 at) {
    GameObject* o = nullptr;
    if (kind == "soldier") {
      o = this->box("Soldier", "Enemy", at, true);
      this->template add<EnemyShooterT<V>>(o);
    } else if (kind == "enemy car") {
      o = this->box("EnemyCar", "Enemy", at, true);
      this->template add<CarDamageT<V>>(o).health = 100;
    } else if (kind == "car") {
      o = this->box("Car", "car", at, true);
      this->template add<CarDamageT<V>>(o).health = 100;
    } else if (kind == "dragon") {
      o = this->box("Dragon", "AIDragon", at, true);
      this->template add<DragonHealthT<V>>(o);
    } else if (kind == "barrels") {
      o = this->box("Barrels", "barrels", at, true);
      this->template add<BarrelsT<V>>(o);
    } else if (kind == "barrel part") {
      // A group whose own shape sits high: the strike meets one barrel, an
      // untagged body of its own under the group.
      o = this->box("Barrels", "barrels", at + Vec3{0, 6, 0}, true);
      this->template add<BarrelsT<V>>(o);
      this->box("Barrel2", "Untagged", at, true, o);
    } else if (kind == "shark") {
      o = this->box("Shark", "EvilShark", at, true);
      this->template add<EnemySharkT<V>>(o);
    } else if (kind == "civilian") {
      o = this->box("Civilian", "civilian", at, true);
      if constexpr (!isGameOne<V>) this->template add<CiviliansAIT<V>>(o);
    } else if (kind == "traffic root" || kind == "traffic part") {
      // A traffic car: the root carries the car and its body, a child shape
      // tagged "Traffic" the explosion.
      o = this->box("TrafficCar", "TrafficCar", at, true);
      this->template add<TrafficCar>(o);
      // The missile comes along +z: it meets the part or the root first.
      float side = kind == "traffic part" ? -0.6f : 0.6f;
      GameObject* part = this->make("Shape", "Traffic", at + Vec3{0, 0, side}, o);
      this->template add<BoxCollider>(part).size = {1, 1, 0.2f};
      this->template add<EnableExpolosionT<V>>(part).Explosion = this->templ("Blast");
    }
    this->live(o);
    if (kind == "traffic part" || kind == "barrel part")
      return &o->transform().child(0)->gameObject();
    return o;
  }

 public:
  // The target's health, whichever kind it is.
  float healthOf(GameObject* o) {
    // The first matching component decides. Barrels, sharks, civilians and traffic cars have none
    // of these and give 0, which therefore doesn't mean dead.
    if (auto* c = o->template getComponent<EnemyShooterT<V>>()) return c->enemyHealth;
    if (auto* c = o->template getComponent<CarDamageT<V>>()) return c->health;
    if (auto* c = o->template getComponent<DragonHealthT<V>>()) return c->health;
    return 0;
  }

 protected:
  GameObject* missile(Vec3 at, float speed = 20, int lifetime = 5) {
    GameObject* m = this->make("Missile", "Untagged", at);
    this->template add<SphereCollider>(m).radius = 0.2f;
    // Without gravity the missile keeps its height and meets a target placed at the same y.
    this->template add<Rigidbody>(m).setUseGravity(false);
    auto& mm = this->template add<MissileMoverT<V>>(m);
    mm.Speed = speed;
    mm.Lifetime = lifetime;
    mm.collisionEffect = this->templ("Blast");
    return this->live(m);
  }
};

TYPED_TEST_SUITE(ProjectilesTest, test::Variants);

// Calls `onParticleHit` directly instead of emitting particles, so the number of hit reports and
// the time between them are exact.
TYPED_TEST(ProjectilesTest, ParticleHitsDamageByTagWithTheirLocks) {
  using V = TypeParam;
  GameObject* gun = this->make("Gun", "Untagged", {0, 50, 0});
  auto& bs = this->template add<BulletScriptT<V>>(gun);
  bs.damage = 5;
  this->live(gun);
  this->frames();
  struct Case {
    const char* kind;
    float before, after;  // the target's health around one hit report
  };
  for (Case k : {Case{"soldier", 150, 145}, Case{"enemy car", 100, 95}, Case{"car", 100, 95},
                 Case{"dragon", 100, 80}}) {  // a dragon always takes 20
    SCOPED_TRACE(k.kind);
    GameObject* t = this->target(k.kind, {100, 5, 0});
    EXPECT_EQ(this->healthOf(t), k.before);
    bs.onParticleHit(*t);
    EXPECT_EQ(this->healthOf(t), k.after);
    // The second report comes in the same instant: a soldier goes 150, 145, 140, while a dragon
    // stays at 80 because its lock is still on.
    bs.onParticleHit(*t);
    // Soldiers and cars lose damage on every report; a dragon once per 0.5 s.
    EXPECT_EQ(this->healthOf(t), std::string_view(k.kind) == "dragon" ? 80 : k.after - 5);
    this->engine_->destroy(t);
    // Outlasts the 0.5 s lock, so none is left running when the next case or the player's part
    // begins.
    this->runFor(0.6);
  }
  // The player: once per 0.5 s per emitter, whatever lands in between.
  GameObject* player = &this->gm().player->gameObject();
  float h = this->gm().playerHealth;
  // Five reports without time passing cost a single hit of 5.
  for (int i = 0; i < 5; ++i) bs.onParticleHit(*player);
  EXPECT_EQ(this->gm().playerHealth, h - 5);
  EXPECT_TRUE(this->log_.contains("coming to attack player"));
  // Still inside the lock at 0.46 s. The refused hit must not start the lock again: the next one,
  // at 0.52 s, has to count, and a restarted lock would hold until 0.96 s.
  this->runFor(0.46);
  bs.onParticleHit(*player);
  EXPECT_EQ(this->gm().playerHealth, h - 5);
  this->runFor(0.06);
  bs.onParticleHit(*player);
  EXPECT_EQ(this->gm().playerHealth, h - 10);
}

// Here real particles fly and collide, so the path from emitter to damage and effect is covered
// too. With `isDragon` set the dragon keeps its 100, yet the effect must still play.
TYPED_TEST(ProjectilesTest, DragonsFireHurtsNoDragonYetItsHitEffectPlaysWithItsSound) {
  using V = TypeParam;
  for (bool isDragon : {false, true}) {
    SCOPED_TRACE(isDragon);
    GameObject* dragon = this->target("dragon", {100, 5, 5});
    GameObject* fx = this->make("HitFx", "Untagged", {0, 60, 0});
    auto& fxPs = this->template add<ParticleSystem>(fx);
    // Neither the effect nor its sound may start by itself, or the `isPlaying` checks below would
    // pass without a hit.
    fxPs.playOnAwake = false;
    auto& fxSound = this->template add<AudioSource>(fx);
    fxSound.playOnAwake = false;
    fxSound.clip = std::make_shared<AudioClip>("impact", 1000, 1, std::vector<int16_t>(1000));
    GameObject* gun = this->make("Gun", "Untagged", {100, 5, 0});
    auto& ps = this->template add<ParticleSystem>(gun);
    ps.simulationSpace = ParticleSpace::World;
    ps.collision = true;
    // With no spread the particles fly straight along z and land on the box's near face, which the
    // position check relies on.
    ps.coneAngle = 0;
    ps.rateOverTime = 50;
    ps.startSpeed = 20;
    auto& bs = this->template add<BulletScriptT<V>>(gun);
    bs.damage = 5;
    bs.isDragon = isDragon;
    bs.hitEffect = &fxPs;
    this->live(fx);
    this->live(gun);
    // At speed 20 the 4.5 units to the box take 0.225 s, so several particles land within 0.3 s.
    // The dragon's lock lets one of them count: 100 - 20 = 80.
    this->runFor(0.3);
    EXPECT_EQ(this->healthOf(dragon), isDragon ? 100 : 80);
    EXPECT_TRUE(fxPs.isPlaying());
    EXPECT_TRUE(fxSound.isPlaying());
    // The effect was made at y = 60 and z = 0, so finding it here shows that it was moved to the
    // point of impact.
    EXPECT_NEAR(fx->transform().position().z, 4.5f, 0.05f);  // the box's near face
    this->engine_->destroy(gun);
    this->engine_->destroy(fx);
    this->engine_->destroy(dragon);
    // Lets the destruction take effect before the second round builds its objects in the same
    // places.
    this->frames();
  }
}

TYPED_TEST(ProjectilesTest, MissileStrikesEveryTagOfItsGame) {
  using V = TypeParam;
  using Self = ProjectilesTest<V>;
  struct Case {
    const char* kind;
    bool gameTwoOnly;
    std::function<bool(Self*, GameObject*)> hurt;
  };
  const Vec3 away{5000, 5000, 5000};
  auto minus10 = [](float full) {
    return [full](Self* t, GameObject* o) { return t->healthOf(o) == full - 10; };
  };
  const Case cases[] = {
      {"soldier", false, minus10(150)},
      {"car", false, minus10(100)},
      {"dragon", false, minus10(100)},
      {"barrels", false,
       [](Self*, GameObject* o) {
         return o->destroyMarked() || !o->template getComponent<Rigidbody>()->isKinematic();
       }},
      {"barrel part", false,
       [](Self*, GameObject* o) {
         return o->transform()
             .parent()
             ->gameObject()
             .template getComponent<BarrelsT<V>>()
             ->isCallPending("DelayUpdate");
       }},
      {"shark", false,
       [](Self*, GameObject* o) { return o->template getComponent<EnemySharkT<V>>()->dead(); }},
      {"traffic root", false,
       [away](Self*, GameObject* o) {
         return o->template getComponent<TrafficCar>()->crashed &&
                o->transform().position() == away;
       }},
      {"civilian", true,
       [](Self*, GameObject* o) {
         if constexpr (isGameOne<V>)
           return false;
         else
           return o->template getComponent<NavMeshAgent>() == nullptr &&
                  o->template getComponent<CiviliansAIT<V>>()->isCallPending("EndRun");
       }},
      {"traffic part", true,
       [away](Self*, GameObject* o) {
         auto& root = o->transform().parent()->gameObject();
         return root.template getComponent<TrafficCar>()->crashed &&
                root.transform().position() == away;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    this->log_.clear();
    GameObject* t = this->target(k.kind, {100, 5, 3});
    Ref<GameObject> m(this->missile({100, 5, 0}));
    this->runFor(0.3);
    EXPECT_FALSE(m.alive());
    EXPECT_EQ(k.hurt(this, t), !k.gameTwoOnly || !isGameOne<V>);
    EXPECT_TRUE(this->log_.contains("name of other gameobject " + t->name()));
    if (std::string_view(k.kind).starts_with("traffic") && (!k.gameTwoOnly || !isGameOne<V>)) {
      EXPECT_TRUE(this->log_.contains("came here to for coroutine in run "));
      this->runFor(1);
      EXPECT_EQ(t->transform().root().position(), away);  // parked, never destroyed
    }
    this->engine_->destroy(&t->transform().root().gameObject());
    this->runFor(2.1);
  }
  // The player is hit through the director.
  float h = this->gm().playerHealth;
  Vec3 p = this->gm().player->position();
  this->missile(p + Vec3{0, 1, -2});
  this->runFor(0.3);
  EXPECT_EQ(this->gm().playerHealth, h - 10);
}

// A strike on one barrel of a group sets the whole group off, for every
// weapon that bursts barrels; the particle guns burst none. A soldier's
// untagged part is no way to the soldier.
TYPED_TEST(ProjectilesTest, AStrikeOnAnyPartOfABarrelGroupSetsTheGroupOff) {
  using V = TypeParam;
  struct NoLocks : Striker {
    void removeTraffic(GameObject&, GameObject&) override {}
  } by;
  struct Case {
    Weapon weapon;
    bool setOff;
  };
  for (Case c :
       {Case{Weapon::Bullet, false}, Case{Weapon::Missile, true}, Case{Weapon::AreaAttack, true}}) {
    SCOPED_TRACE(static_cast<int>(c.weapon));
    GameObject* part = this->target("barrel part", {100, 5, 3});
    GameObject* group = &part->transform().parent()->gameObject();
    // Deeper still: a band on the barrel.
    GameObject* band = this->make("Band", "Untagged", {100, 5, 3}, part);
    this->live(band);
    EXPECT_EQ(strikeTarget<V>(*band, Strike{c.weapon, 10, by}), c.setOff);
    EXPECT_EQ(group->template getComponent<BarrelsT<V>>()->isCallPending("DelayUpdate"), c.setOff);
    EXPECT_EQ(!group->template getComponent<Rigidbody>()->isKinematic(), c.setOff);
    this->engine_->destroy(group);
    this->frames();
  }
  GameObject* soldier = this->target("soldier", {100, 5, 3});
  GameObject* arm = this->make("Arm", "Untagged", {100, 5, 3}, soldier);
  this->live(arm);
  EXPECT_FALSE(strikeTarget<V>(*arm, Strike{Weapon::Missile, 10, by}));
  EXPECT_EQ(this->healthOf(soldier), 150);
}

TYPED_TEST(ProjectilesTest, TrafficTagWithoutACarOnOrAboveItIsNamedAndLeftStanding) {
  // Tagged as a traffic car, but nothing on it or above it drives.
  GameObject* o = this->box("Impostor", "TrafficCar", {100, 5, 3}, true);
  GameObject* shape = this->make("Shape", "Untagged", {100, 5, 3.6f}, o);
  // The explosion sits on a child without a collider, so the missile meets the root and the effect
  // has to be found from there.
  this->template add<EnableExpolosionT<TypeParam>>(shape).Explosion = this->templ("Blast");
  this->live(o);
  Ref<GameObject> m(this->missile({100, 5, 0}));
  this->runFor(0.3);
  EXPECT_FALSE(m.alive());
  EXPECT_EQ(this->logLines("without a TrafficCar on it or above it"), 1);
  // A parked car would be thousands of units away, so a limit of 5 allows for the push and still
  // tells the two apart.
  EXPECT_LT(Vec3::distance(o->transform().position(), {100, 5, 3}), 5.0f);  // pushed, not parked
  // The missile's own effect comes from the same template, so the count may be above one.
  EXPECT_GE(this->countNamed("Blast"), 1);  // its explosion still shows
}

TYPED_TEST(ProjectilesTest, MissileOnAWallStillBlastsPushesAndGoes) {
  GameObject* wall = this->make("Wall", "Untagged", {100, 5, 3});
  this->template add<BoxCollider>(wall).size = {4, 4, 1};
  this->live(wall);
  // A kinematic bystander within 4 units is made dynamic and thrown.
  GameObject* crate = this->box("Crate", "Untagged", {101.5f, 5, 1.5f}, true);
  this->live(crate);
  Ref<GameObject> m(this->missile({100, 5, 0}));
  this->runFor(0.3);
  EXPECT_FALSE(m.alive());
  EXPECT_EQ(this->countNamed("Blast"), 1);
  auto* body = crate->template getComponent<Rigidbody>();
  EXPECT_FALSE(body->isKinematic());
  EXPECT_GT(body->velocity().length(), 0.1f);
  EXPECT_GT(crate->transform().position().x, 101.5f);  // away from the blast
}

TYPED_TEST(ProjectilesTest, ProjectilesWithoutLifetimeGoAtTheEndOfTheirFirstFrame) {
  Ref<GameObject> m(this->missile({100, 5, 0}, 20, 0));
  GameObject* b = this->make("Bullet", "Untagged", {110, 5, 0});
  this->template add<SphereCollider>(b).isTrigger = true;
  this->template add<Rigidbody>(b).setUseGravity(false);
  // The bullet's fields stay at their defaults, while the missile is given its lifetime of 0
  // explicitly.
  this->template add<MoverBulletT<TypeParam>>(b);
  Ref<GameObject> bullet(this->live(b));
  // Going live must not remove them yet; the frame that follows does.
  EXPECT_TRUE(m.alive());
  this->frames();
  EXPECT_FALSE(m.alive());
  EXPECT_FALSE(bullet.alive());
}

TYPED_TEST(ProjectilesTest, BulletHurtsOnlyThePlayerAndStopsAtAnyVolume) {
  using V = TypeParam;
  auto bullet = [&](Vec3 at) {
    GameObject* b = this->make("Bullet", "Untagged", at);
    // The bullet is a trigger and so is the zone below, so this also covers two triggers meeting.
    this->template add<SphereCollider>(b).isTrigger = true;
    this->template add<Rigidbody>(b).setUseGravity(false);
    auto& mb = this->template add<MoverBulletT<V>>(b);
    mb.Speed = 20;
    mb.Lifetime = 5;
    return Ref<GameObject>(this->live(b));
  };
  // A volume that is not the player's: gone there, nobody hurt.
  GameObject* zone = this->make("Zone", "waypoint", {100, 5, 3});
  this->template add<BoxCollider>(zone).isTrigger = true;
  this->live(zone);
  float h = this->gm().playerHealth;
  auto b1 = bullet({100, 5, 0});
  this->runFor(0.3);
  EXPECT_FALSE(b1.alive());
  // The first bullet cost nothing, so `h` still serves as the baseline for the second.
  EXPECT_EQ(this->gm().playerHealth, h);
  Vec3 p = this->gm().player->position();
  auto b2 = bullet(p + Vec3{0, 1, -2});
  this->runFor(0.3);
  EXPECT_FALSE(b2.alive());
  EXPECT_EQ(this->gm().playerHealth, h - 10);
}

}  // namespace
}  // namespace tw::game
