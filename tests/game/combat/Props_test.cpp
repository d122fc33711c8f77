// Cars, barrel groups, explosions, engine sounds and camera shakes, for both
// games from one table.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/standard/MinimapItem.h"
#include "game/combat/Barrels.h"
#include "game/combat/CarDamage.h"
#include "game/combat/CarSound.h"
#include "game/combat/EnableExpolosion.h"
#include "game/combat/ShakeObject.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Assembles cars, barrel groups, an explosion holder, an engine sound and a shaking camera from
// bare parts, calls their methods directly and checks what follows as simulated time runs. `car`
// builds the most involved of them, with parts that must take the wreck's look and parts that must
// keep their own. Delays are checked from both sides, once shortly before an event is due and once
// shortly after. Score and the pending objective check belong to the running game, not to a prop,
// so they're read through the fixture.
template <class V>
class PropsTest : public test::PlayFixture<V> {
 protected:
  // These are plain pointers that own nothing. A test that waits for an object to be destroyed has
  // to hold a `Ref` to it as well.
  struct Car {
    GameObject* group;
    GameObject* root;
    GameObject* body;
    GameObject* popup;
    GameObject* paint;  // a part of the car's look under its body
    GameObject* flame;  // an effect on the car: keeps its look
    CarDamageT<V>* damage;
  };
  // A mission car: group → root (map icon) → body with the damage, a
  // kinematic body and a box shape that falls apart enabled.
  Car car(bool scenery) {
    Car c;
    c.group = this->live(this->make("Group", "Untagged", {100, 5, 0}));
    c.root = this->make("Car", "Untagged", {100, 5, 0}, c.group);
    this->template add<MinimapItem>(c.root);
    c.body = this->box("Body", "car", {100, 5, 0}, true, c.root);
    // Starts disabled, so finding it enabled later shows that the wreck did it.
    c.body->template getComponent<BoxCollider>()->setEnabled(false);
    c.popup = this->make("Popup", "Untagged", {}, c.group);  // stays in the group: a pop-up
    c.damage = &this->template add<CarDamageT<V>>(c.body);
    c.damage->blast = this->templ("Blast");
    c.damage->ShowupText = c.popup;
    c.damage->forEnvironment = scenery;
    auto& look = this->template add<MeshRenderer>(c.body);
    look.setPrimitive("box");
    // Just the body's own renderer is listed here. `LookPaint` is left out on purpose of the list,
    // so its change of look must come from a search below the body.
    c.damage->carMesh.emplace_back(&look);
    auto drawn = [&](const char* name, GameObject* parent, Material::Blend blend) {
      GameObject* o = this->make(name, "Untagged", {100, 5, 0}, parent);
      auto& r = this->template add<MeshRenderer>(o);
      r.setPrimitive("box");
      // Each part gets a material carrying its own name, so the name alone tells later whether it
      // was replaced.
      auto m = std::make_shared<Material>(name);
      m->blend = blend;
      r.setMaterial(AssetRef<Material>(m));
      return o;
    };
    GameObject* looks = this->make("LookCar", "Untagged", {100, 5, 0}, c.body);
    looks->setActive(false);  // hidden parts take the wreck too
    c.paint = drawn("LookPaint", looks, Material::Blend::Opaque);
    GameObject* smoke = this->make("Smoke", "Untagged", {100, 5, 0}, c.body);
    this->template add<ParticleSystem>(smoke).playOnAwake = false;
    // The puff is opaque like the paint, so what spares it is the particle system above it and not
    // its blend mode. The flame is the opposite case: no particle system above it, but additive.
    drawn("Puff", smoke, Material::Blend::Opaque);
    c.flame = drawn("Flame", c.body, Material::Blend::Additive);
    c.damage->destoryedMaterial = AssetRef<Material>(std::make_shared<Material>("Wrecked"));
    this->live(c.root);
    this->frames();
    return c;
  }
};

TYPED_TEST_SUITE(PropsTest, test::Variants);

TYPED_TEST(PropsTest, CarTakesNineteenThenWrecksOnTheLastPoint) {
  for (bool scenery : {false, true}) {
    SCOPED_TRACE(scenery ? "scenery car" : "mission car");
    // Set in each round, so the first car's pay doesn't leak into the second: 50 + 100 = 150 for a
    // mission car, still 50 for scenery.
    this->setPref(TypeParam::Keys::score, 50);
    auto c = this->car(scenery);
    Ref<GameObject> body(c.body);
    // The car has its default health of 20, so 19 leaves one point and nothing may happen yet.
    c.damage->ReduceCarHealth(19);
    EXPECT_FALSE(c.damage->isDead());
    EXPECT_EQ(this->countNamed("Blast"), 0);
    EXPECT_EQ(c.root->transform().parent(), &c.group->transform());

    c.damage->ReduceCarHealth(1);
    EXPECT_TRUE(c.damage->isDead());
    EXPECT_EQ(this->countNamed("Blast"), 1);
    EXPECT_FALSE(c.root->template getComponent<MinimapItem>()->iconVisible);
    EXPECT_TRUE(c.body->template getComponent<BoxCollider>()->enabled());
    EXPECT_FALSE(c.body->template getComponent<Rigidbody>()->isKinematic());
    EXPECT_EQ(c.body->template getComponent<MeshRenderer>()->material()->name(), "Wrecked");
    EXPECT_EQ(c.paint->template getComponent<MeshRenderer>()->material()->name(), "Wrecked");
    EXPECT_EQ(c.flame->template getComponent<MeshRenderer>()->material()->name(), "Flame");
    EXPECT_EQ(c.body->transform()
                  .find("Smoke/Puff")
                  ->gameObject()
                  .template getComponent<MeshRenderer>()
                  ->material()
                  ->name(),
              "Puff");
    // The root leaves its group at once; only the pop-up stays there.
    EXPECT_EQ(c.root->transform().parent(), nullptr);
    // The one child left is the pop-up. If the root were still in the group, the count would be 2.
    EXPECT_EQ(c.group->transform().childCount(), 1);
    EXPECT_EQ(this->score(), scenery ? 50 : 150);
    EXPECT_EQ(c.popup->activeSelf(), !scenery);
    // A scenery car pays nothing but still asks for an objective check.
    EXPECT_TRUE(this->objectiveCheckPending());

    // A wrecked car takes further damage and does nothing else.
    c.damage->ReduceCarHealth(30);
    // Health keeps falling below zero: 20 - 19 - 1 - 30 = -30. The death steps must not run a
    // second time, hence the unchanged blast count and score.
    EXPECT_EQ(c.damage->health, -30);
    EXPECT_EQ(this->countNamed("Blast"), 1);
    EXPECT_EQ(this->score(), scenery ? 50 : 150);

    // Times count from the wreck: the pop-up is hidden by 1.2 s, the body goes between 1.2 and
    // 1.65 s, and the blast is gone by 2.15 s.
    this->runFor(1.2);
    EXPECT_FALSE(c.popup->activeSelf());
    EXPECT_TRUE(body.alive());
    this->runFor(0.45);
    EXPECT_FALSE(body.alive());
    this->runFor(0.5);
    EXPECT_EQ(this->countNamed("Blast"), 0);
    this->engine_->destroy(c.group);
    // The root left the group when the car was wrecked, so destroying the group doesn't take it
    // along.
    this->engine_->destroy(c.root);
    this->frames();
  }
}

TYPED_TEST(PropsTest, CarDestroyedEarlierInTheFrameNeitherPaysNorReports) {
  auto c = this->car(false);
  // Destruction is deferred, so `c.damage` can still be called in this frame. The 100 points would
  // kill a car of 20, but one already marked must ignore them.
  this->engine_->destroy(c.body);
  c.damage->ReduceCarHealth(100);
  EXPECT_FALSE(c.damage->isDead());
  EXPECT_EQ(this->score(), 0);
  EXPECT_EQ(this->countNamed("Blast"), 0);
  EXPECT_FALSE(this->objectiveCheckPending());
}

TYPED_TEST(PropsTest, BarrelGroupsBurnThreeSecondsAndMakeOneObjectiveCheck) {
  auto group = [&](float x) {
    GameObject* g = this->box("Barrels", "barrels", {x, 5, 0}, true);
    // The order matters: the barrel becomes child 0 and the fire child 1, and the test fetches
    // them by index.
    GameObject* piece = this->box("Barrel", "Untagged", {x, 6, 0}, true, g);
    GameObject* fire = this->make("Fire", "Untagged", {x, 5, 0}, g);
    (void)piece;
    this->template add<BarrelsT<TypeParam>>(g).InsideFire = fire;
    this->live(g);
    // Put out after going live, so that a burning fire later can be credited to `Destroy`.
    fire->setActive(false);
    return g;
  };
  Ref<GameObject> a(group(100)), b(group(110));
  this->frames();
  Ref<GameObject> fire(&a->transform().child(1)->gameObject());
  // Later steps aim at absolute times counted from here, so rounding to whole frames doesn't add
  // up.
  double t0 = this->engine_->time().time();
  // `Destroy` starts the burning and doesn't remove the group: bodies are released and the fire
  // lit at once, and the object goes 3 s later.
  a->template getComponent<BarrelsT<TypeParam>>()->Destroy();
  EXPECT_FALSE(a->template getComponent<Rigidbody>()->isKinematic());
  EXPECT_FALSE(
      a->transform().child(0)->gameObject().template getComponent<Rigidbody>()->isKinematic());
  EXPECT_TRUE(fire->activeSelf());
  this->runUntilClock(t0 + 1.0);
  b->template getComponent<BarrelsT<TypeParam>>()->Destroy();
  this->runUntilClock(t0 + 2.95);
  EXPECT_TRUE(a.alive());
  this->runUntilClock(t0 + 3.05);
  EXPECT_FALSE(a.alive());
  EXPECT_FALSE(fire.alive());
  EXPECT_TRUE(b.alive());
  // The first group's report (2.1 s) is taken over by the second's (3.1 s):
  // one check, at 5.1 s.
  this->runUntilClock(t0 + 4.5);
  // The check follows 2 s after the report that counts, 3.1 + 2 = 5.1. The first report alone
  // would have led to one at 4.1, before this point.
  EXPECT_TRUE(this->objectiveCheckPending());
  this->runUntilClock(t0 + 5.15);
  EXPECT_FALSE(this->objectiveCheckPending());
  EXPECT_EQ(this->score(), 0);  // barrels pay nothing
}

TYPED_TEST(PropsTest, ExplosionShowsWhereTheObjectStandsForOneAndAHalfSeconds) {
  GameObject* o = this->make("Car", "Traffic", {100, 5, 7});
  this->template add<EnableExpolosionT<TypeParam>>(o).Explosion = this->templ("Blast");
  this->live(o);
  o->template getComponent<EnableExpolosionT<TypeParam>>()->EnableBlast();
  Ref<GameObject> blast(this->engine_->findByName("Blast"));
  ASSERT_TRUE(blast.alive());
  EXPECT_EQ(blast->transform().position(), (Vec3{100, 5, 7}));
  // 1.45 s and then 1.55 s enclose the blast's life of 1.5 s.
  this->runFor(1.45);
  EXPECT_TRUE(blast.alive());
  this->runFor(0.1);
  EXPECT_FALSE(blast.alive());
}

TYPED_TEST(PropsTest, EnginePitchFollowsTheSpeedAndAStandingCarIdles) {
  // The body isn't kinematic, so the velocity set below is one it really has.
  GameObject* car = this->box("Car", "Untagged", {100, 5, 0}, false);
  GameObject* idle = this->make("Idle", "Untagged", {}, car);
  auto& sound = this->template add<CarSoundT<TypeParam>>(car);
  sound.idleAudio = idle;
  sound.rb = car->template getComponent<Rigidbody>();
  auto& audio = this->template add<AudioSource>(car);
  this->live(car);
  struct Case {
    float speed;
    bool driving;
    float pitch;
  };
  for (Case k :
       {Case{0, false, 0}, Case{2, false, 0}, Case{10, true, 1.3f}, Case{20, true, 1.6f}}) {
    SCOPED_TRACE(k.speed);
    sound.rb->setVelocity({k.speed, 0, 0});
    this->frames();
    // The idle object and the engine's own source take turns: one is active exactly when the other
    // is muted.
    EXPECT_EQ(idle->activeSelf(), !k.driving);
    EXPECT_EQ(audio.mute, !k.driving);
    // The pitch is compared just while driving; the 0 in the standing rows is never read.
    if (k.driving) {
      EXPECT_NEAR(audio.pitch, k.pitch, 1e-4f);
    }
  }
}

TYPED_TEST(PropsTest, ShakeLastsItsTimeInGameOneAndNeverMovesGameTwosCamera) {
  GameObject* cam = this->live(this->make("ShakeCam", "Untagged", {0, 0, 5}));
  auto& shake = this->template add<ShakeObjectT<TypeParam>>(cam);
  this->frames(3);
  EXPECT_EQ(cam->transform().position(), (Vec3{0, 0, 5}));  // idle from the start
  shake.ShakeCamera(0.5f, 0);
  // Both games store the values they're given, even though game two's camera then stays still.
  EXPECT_EQ(shake.shakeAmount, 0.5f);
  EXPECT_EQ(shake.shakeTimer, 0.0f);
  this->frames();
  Vec3 after1 = cam->transform().position();
  this->frames();
  Vec3 after2 = cam->transform().position();
  if constexpr (isGameOne<TypeParam>) {
    EXPECT_NE(after1, (Vec3{0, 0, 5}));  // a started shake with 0 s left lasts one frame
    // The shake moves the camera across x and y and leaves its depth alone.
    EXPECT_EQ(after1.z, 5.0f);
    EXPECT_LE(Vec3::distance(after1, {0, 0, 5}), 0.5f + 1e-5f);
    // Once over, the shake leaves the camera at its last offset; it isn't put back at the start.
    EXPECT_EQ(after2, after1);
  } else {
    EXPECT_EQ(after1, (Vec3{0, 0, 5}));
    EXPECT_EQ(after2, after1);
  }
}

}  // namespace
}  // namespace tw::game
