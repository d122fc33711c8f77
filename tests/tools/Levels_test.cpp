// The written levels of both games follow the contact and trigger rules the
// game relies on, and hold what each scene is for: missions that together
// hold every kind of target, traffic, the sea, and game two's civilians.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/animation/Animation.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/standard/Minimap.h"
#include "engine/standard/TrafficCar.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/DragonWithBazooka.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/Barrels.h"
#include "game/combat/BulletScript.h"
#include "game/combat/CarDamage.h"
#include "game/combat/CarSound.h"
#include "game/combat/EnableExpolosion.h"
#include "game/level/GameManager.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

// Holds the rule checks shared by the tests below, which run once for each game's variant. A test
// opens its scene first, since the helpers look at whatever the engine holds at that moment.
template <class V>
class LevelsTest : public test::GameFixture {
 protected:
  // Gathers the objects first, so that checks loop over a plain list outside the engine's own
  // walk. The pointers are good only while no object is destroyed, so take a new list after
  // running frames.
  std::vector<GameObject*> all() {
    std::vector<GameObject*> out;
    engine_->forEachObject([&](GameObject& o) { out.push_back(&o); });
    return out;
  }
  // The kinds of target under a group.
  std::set<std::string> kinds(GameObject& group, bool& someMoveable) {
    // A set, because only presence matters: three cars in a group still give one "car".
    std::set<std::string> k;
    for (auto* s : group.template getComponentsInChildren<EnemyShooterT<V>>(true)) {
      k.insert("soldier");
      // The flag is raised here but never cleared, so a caller can pass the same one for several
      // groups and learn whether any of them has a moving soldier.
      someMoveable = someMoveable || s->isMoveable;
    }
    if (!group.template getComponentsInChildren<CarDamageT<V>>(true).empty()) k.insert("car");
    if (!group.template getComponentsInChildren<BarrelsT<V>>(true).empty()) k.insert("barrels");
    if (!group.template getComponentsInChildren<DragonHealthT<V>>(true).empty()) k.insert("dragon");
    if (!group.template getComponentsInChildren<EnemySharkT<V>>(true).empty()) k.insert("shark");
    return k;
  }
  void checkRules(const std::string& scene) {
    // The two traces put the scene and the object's path into a failure's text. An EXPECT lets the
    // walk go on, while an ASSERT in this body ends it and leaves the later objects unchecked.
    SCOPED_TRACE(scene);
    for (GameObject* o : all()) {
      const std::string& tag = o->tag();
      SCOPED_TRACE(o->path());
      if (tag == "waypoint" || tag == "civilpoint" || tag == "seabound") {
        EXPECT_EQ(o->layer(), 2) << "aiming rays and camera tests pass through these";
        auto* c = o->template getComponent<Collider>();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isTrigger);
      }
      if (tag == "EvilShark") {
        auto* b = o->template getComponent<Rigidbody>();
        ASSERT_NE(b, nullptr)
            << "moved by its transform: without a body its waypoints never report";
        // Kinematic, so that physics doesn't push against the code that moves the transform.
        EXPECT_TRUE(b->isKinematic());
        EXPECT_NE(o->template getComponent<EnemySharkT<V>>(), nullptr);
      }
      // Each tag sits on the object that carries the matching damage component.
      if (tag == "Enemy") {
        EXPECT_NE(o->template getComponent<EnemyShooterT<V>>(), nullptr);
      }
      if (tag == "car") {
        EXPECT_NE(o->template getComponent<CarDamageT<V>>(), nullptr);
        EXPECT_NE(o->transform().parent(), nullptr) << "the wreck detaches the car's root";
      }
      if (tag == "AIDragon") {
        EXPECT_NE(o->template getComponent<DragonHealthT<V>>(), nullptr);
      }
      if (tag == "barrels") {
        EXPECT_NE(o->template getComponent<BarrelsT<V>>(), nullptr);
      }
      if (tag == "TrafficCar") {
        EXPECT_NE(o->template getComponent<TrafficCar>(), nullptr);
        EXPECT_NE(o->template getComponent<Rigidbody>(), nullptr);
      }
      // Not the same tag as "TrafficCar" above: this one marks the object with the explosion
      // component, and the car is looked up through its parents.
      if (tag == "Traffic") {
        EXPECT_NE(o->template getComponent<EnableExpolosionT<V>>(), nullptr);
        EXPECT_NE(o->template getComponentInParent<TrafficCar>(), nullptr);
      }
      if (tag == "civilian") {
        // Decided at compile time, so the civilian component's type is used only for the variant
        // that has it; in the other game the mere tag is a failure.
        if constexpr (isGameOne<V>) {
          ADD_FAILURE() << "game one has no civilians";
        } else {
          EXPECT_NE(o->template getComponent<CiviliansAIT<V>>(), nullptr);
        }
      }
      // Muzzles lie outside the shooter's own shapes, farther than the
      // projectile's radius, or the shot strikes its own shooter.
      auto outside = [&](const std::vector<Ref<Transform>>& points, const TemplateRef& shot) {
        // An ASSERT in here leaves only the lambda, so the object's remaining checks still run.
        ASSERT_TRUE(shot);
        auto* ball = shot.get()->template getComponent<SphereCollider>();
        ASSERT_NE(ball, nullptr);
        // Measures the colliders on the shooter's own object against the points given; colliders
        // on its children are not looked at.
        for (auto* c : o->template getComponents<Collider>())
          for (auto& p : points) {
            if (!p) continue;
            Vec3 at = p->position();
            // The distance from the muzzle to the nearest point of the shape must be strictly
            // larger than the radius. With a radius of 0.1, a muzzle 0.25 away passes, and one at
            // 0.08 or exactly 0.1 fails.
            EXPECT_GT(Vec3::distance(c->closestPoint(at), at), ball->radius)
                << p->gameObject().path();
          }
      };
      if (auto* s = o->template getComponent<EnemyShooterT<V>>()) {
        EXPECT_GE(s->bulletSpawnLocation.size(), 2u);
        EXPECT_TRUE(s->target) << "a soldier watches the player";
        outside(s->bulletSpawnLocation, s->bullet);
      }
      if (auto* d = o->template getComponent<DragonWithBazookaT<V>>()) {
        outside(d->muzzle, d->bazooka);
      }
      if (auto* d = o->template getComponent<DragonAIT<V>>()) {
        EXPECT_TRUE(d->target);
        ASSERT_TRUE(d->DragonFire);
        auto* breath = d->DragonFire->template getComponent<BulletScriptT<V>>();
        ASSERT_NE(breath, nullptr);
        EXPECT_TRUE(breath->isDragon) << "the breath hurts the player, never the dragon";
      }
      if (auto* car = o->template getComponent<TrafficCar>()) {
        // Asserted, not expected, because the next line reads through it. The route's points are
        // its children, and at least three are needed.
        ASSERT_TRUE(car->route);
        EXPECT_GE(car->route->childCount(), 3);
        EXPECT_TRUE(car->yieldTo);
        auto* sound = o->template getComponent<CarSoundT<V>>();
        ASSERT_NE(sound, nullptr) << "the engine's pitch follows the car's speed";
        // The sound must read this very car's body; another car's would give it the wrong speed.
        EXPECT_EQ(sound->rb.get(), o->template getComponent<Rigidbody>());
      }
    }
  }
  // Cast to int so that comparisons with plain numbers such as 0 and 40 stay signed.
  int count(const TypeInfo* t) { return static_cast<int>(engine_->findAll(t, true).size()); }
};

TYPED_TEST_SUITE(LevelsTest, test::Variants);

// The missions share the kinds out between them: a single group may lack some but may not be
// empty, and together they must cover the full set.
TYPED_TEST(LevelsTest, PlaySceneIsACityWhoseMissionsHoldEveryKindOfTarget) {
  using V = TypeParam;
  this->open(std::string(V::kPlayScene));
  this->checkRules(std::string(V::kPlayScene));
  // The instance is looked up only after the scene is open, because the scene brings the manager
  // with it.
  auto& gm = *GameManagerT<V>::instance.get();
  ASSERT_GE(gm.objectives.size(), 3u);
  std::set<std::string> every;
  bool moveable = false;
  for (auto& g : gm.objectives) {
    ASSERT_TRUE(g);
    auto k = this->kinds(*g, moveable);
    EXPECT_FALSE(k.empty()) << g->name();
    // Joins the groups' kinds: {soldier} and then {soldier, car} leave {car, soldier}.
    every.insert(k.begin(), k.end());
  }
  // kinds() can name only these five, so equality means that none is missing.
  EXPECT_EQ(every, (std::set<std::string>{"barrels", "car", "dragon", "shark", "soldier"}));
  EXPECT_TRUE(moveable) << "some soldiers walk";
  EXPECT_GT(this->count(typeOf<TrafficCar>()), 0);
  EXPECT_NE(this->engine_->findWithTag("seabound"), nullptr);
  if constexpr (!isGameOne<V>) {
    // Exact numbers, so a change to how many cars or civilians the scene holds must be made here
    // too.
    EXPECT_EQ(this->count(typeOf<TrafficCar>()), 40);
    EXPECT_EQ(this->count(typeOf<CiviliansAIT<V>>()), 30);
  }
  // The map shows what is around the player (the mission start points first).
  auto* map = this->engine_->template findFirst<Minimap>();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->player.get(), gm.player.get());
  // open() has already run one frame; this further one gives the map time to collect its icons
  // before they are read.
  this->frames();
  EXPECT_FALSE(map->icons().empty());
  // Scenery cars pay nothing.
  int scenery = 0;
  // findAll returns plain Component pointers; the static_cast holds because the search asked for
  // just this type.
  for (Component* c : this->engine_->findAll(typeOf<CarDamageT<V>>(), true))
    if (static_cast<CarDamageT<V>*>(c)->forEnvironment) ++scenery;
  EXPECT_GT(scenery, 0);
}

// Here one group alone must hold the five kinds, and it must be active from the start, unlike the
// play scene, where missions are only judged together.
TYPED_TEST(LevelsTest, FreeKillHoldsEveryKindActiveWithTraffic) {
  using V = TypeParam;
  // The scene's name carries the variant's class prefix; the name given to checkRules is only a
  // label for failures.
  this->open(std::string(V::kClassPrefix) + "FreeKillMode");
  this->checkRules("FreeKillMode");
  auto& gm = *GameManagerT<V>::instance.get();
  ASSERT_EQ(gm.objectives.size(), 1u);
  GameObject& group = *gm.objectives[0].get();
  EXPECT_TRUE(group.activeInHierarchy());
  bool moveable = false;
  EXPECT_EQ(this->kinds(group, moveable),
            (std::set<std::string>{"barrels", "car", "dragon", "shark", "soldier"}));
  EXPECT_GT(this->count(typeOf<TrafficCar>()), 0);
  if constexpr (!isGameOne<V>) {
    EXPECT_GT(this->count(typeOf<CiviliansAIT<V>>()), 0);
  }
}

// A wreck plays the car's own clip: the smoke rises out of it while the
// pieces fall apart; mission and scenery cars alike.
TYPED_TEST(LevelsTest, WreckedCarsPlayTheirWreckClip) {
  using V = TypeParam;
  this->open(std::string(V::kClassPrefix) + "FreeKillMode");
  this->frames();
  // Both passes use the same running scene. The car wrecked in the first can't be picked again,
  // since the second wants the opposite forEnvironment value.
  for (bool scenery : {false, true}) {
    SCOPED_TRACE(scenery ? "scenery car" : "mission car");
    CarDamageT<V>* car = nullptr;
    // There is no break, so the last car that matches is taken; which one doesn't matter to the
    // checks.
    for (Component* c : this->engine_->findAll(typeOf<CarDamageT<V>>()))
      if (static_cast<CarDamageT<V>*>(c)->forEnvironment == scenery)
        car = static_cast<CarDamageT<V>*>(c);
    ASSERT_NE(car, nullptr);
    auto* clip = car->gameObject().template getComponent<Animation>();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->isPlaying()) << "still until wrecked";
    Transform* smoke = car->transform().find("WreckSmoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_FALSE(smoke->gameObject().activeSelf());
    // One hit of 20 has to be enough to wreck the car. The 5 frames after it, 0.1 s at the default
    // frame time, let the clip start and the smoke grow past 0.3.
    car->ReduceCarHealth(20);
    this->frames(5);
    EXPECT_TRUE(clip->isPlayingClip("CarWreck"));
    EXPECT_TRUE(smoke->gameObject().activeSelf());
    EXPECT_GT(smoke->localScale().x, 0.3f) << "the smoke grows";
    // The whole car reads as wrecked: its look's parts as well as the
    // renderers the scene lists.
    int looks = 0;
    for (MeshRenderer* m : car->gameObject().template getComponentsInChildren<MeshRenderer>(true)) {
      // True only when the name begins with "Look", and added as 0 or 1: "LookDoor" would count,
      // "CarLook" would not.
      looks += m->gameObject().name().rfind("Look", 0) == 0;
      ASSERT_NE(m->material(), nullptr) << m->gameObject().path();
      // Compared by name, and for renderers outside the look as well, so one part left in its old
      // paint fails with its path.
      EXPECT_EQ(m->material()->name(), "Wrecked") << m->gameObject().path();
    }
    // Guards the loop above: without at least four look parts, it could pass having seen little
    // more than the body.
    EXPECT_GT(looks, 3) << "the car's look is under its body";
  }
}

}  // namespace
}  // namespace tw::game
