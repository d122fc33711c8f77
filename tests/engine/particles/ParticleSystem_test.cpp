// Particle emitters: emission, play and stop, simulation space, life
// curves, and hit reports with their event lists.
#include <gtest/gtest.h>

#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Writes down each hit report with that step's events against the object.
class HitListener : public Component {
 public:
  struct Report {
    std::string object;
    std::vector<ParticleCollisionEvent> events;
  };
  std::vector<Report> reports;
  // Reused for each report. getCollisionEvents replaces its contents, so the report has to hold a
  // copy, or earlier reports would change with later hits.
  std::vector<ParticleCollisionEvent> scratch;
  void onParticleHit(GameObject& other) override {
    // Not checked for null: the listener has to sit on the emitter's own object, which is where
    // listen() puts it.
    auto* ps = gameObject().getComponent<ParticleSystem>();
    ps->getCollisionEvents(other, scratch);
    reports.push_back({other.name(), scratch});
  }
  TW_REFLECT(HitListener, Component) { (void)r; }
};

class ParticleTest : public EngineFixture {
 protected:
  ParticleTest() { TW_REGISTER(HitListener); }

  // An emitter at the origin firing along +z.
  ParticleSystem* gun(bool play = true) {
    GameObject* o = engine_->createObject("Gun");
    auto* ps = o->addComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->coneAngle = 0;
    ps->startSpeed = 10;
    ps->startLifetime = 10;
    // At 0.02 s a step this is one particle a step, so ten frames give ten particles. The counts
    // in the tests below rest on that.
    ps->rateOverTime = 50;
    ps->collision = true;
    // Added from code, it has already woken up and started playing.
    ps->stop(true);
    // Has to follow the clearing stop, so that a playing gun starts with no particles.
    if (play) ps->play();
    return ps;
  }
  GameObject* wall(const std::string& name, Vec3 pos, Vec3 size = {4, 4, 0.5f}) {
    GameObject* o = engine_->createObject(name);
    o->transform().setPosition(pos);
    // The size is the full extent: a wall 0.5 m thick at z = 5 has its near face at 5 − 0.25 =
    // 4.75.
    o->addComponent<BoxCollider>()->size = size;
    return o;
  }
  HitListener* listen(ParticleSystem* ps) { return ps->gameObject().addComponent<HitListener>(); }
};

// The 10 s lifetime set by gun() outlasts each run, so the count alive equals the count emitted:
// 500/s for 0.5 s gives 250. At 1/s, half a second earns only half a particle, and none comes out.
TEST_F(ParticleTest, EmitsAtItsRateWhilePlaying) {
  const struct {
    float rate;
    float seconds;
    int want;
  } cases[] = {{50, 1, 50}, {10, 1, 10}, {500, 0.5f, 250}, {1, 0.5f, 0}, {0, 1, 0}};
  for (const auto& c : cases) {
    ParticleSystem* ps = gun();
    ps->collision = false;
    ps->rateOverTime = c.rate;
    // Takes a point on the clock, not a span. The clock runs on from case to case, so the span is
    // added to the present time.
    runUntilClock(engine_->time().time() + c.seconds);
    EXPECT_EQ(ps->particleCount(), c.want) << c.rate << "/s for " << c.seconds << " s";
    engine_->destroy(&ps->gameObject());
    frames();
  }
}

// A gun's flash plays and stops with its stream: followers below the
// emitter (under plain objects too) follow it; other emitters keep their own
// state, and followers below them follow them, not the emitter above.
TEST_F(ParticleTest, FollowersPlayAndStopWithTheEmitterAbove) {
  ParticleSystem* stream = gun(false);
  auto child = [&](const char* name, Transform& parent, bool follows) {
    GameObject* o = engine_->createObject(name);
    o->transform().setParent(&parent, false);
    auto* ps = o->addComponent<ParticleSystem>();
    ps->followParent = follows;
    // Adding the component started it, so it is stopped here; otherwise isPlaying() further down
    // would be true without any help from the stream.
    ps->stop(true);
    return ps;
  };
  // Has no emitter of its own, so the stream's play and stop must pass through it to reach Deep.
  GameObject* holder = engine_->createObject("Holder");
  holder->transform().setParent(&stream->transform(), false);
  ParticleSystem* flash = child("Flash", stream->transform(), true);
  ParticleSystem* deep = child("Deep", holder->transform(), true);
  ParticleSystem* own = child("Own", stream->transform(), false);
  ParticleSystem* belowOwn = child("BelowOwn", own->transform(), true);
  stream->play();
  EXPECT_TRUE(flash->isPlaying());
  EXPECT_TRUE(deep->isPlaying());
  EXPECT_FALSE(own->isPlaying());
  EXPECT_FALSE(belowOwn->isPlaying());
  frames(5);
  EXPECT_GT(flash->particleCount(), 0);
  stream->stop(true);
  EXPECT_FALSE(flash->isPlaying());
  EXPECT_FALSE(deep->isPlaying());
  EXPECT_EQ(flash->particleCount(), 0);
  // Goes downward only: the follower below starts, the stream above stays stopped.
  own->play();
  EXPECT_TRUE(belowOwn->isPlaying());
  EXPECT_FALSE(stream->isPlaying());
}

TEST_F(ParticleTest, PlayStopAndDuration) {
  ParticleSystem* ps = gun(false);
  ps->collision = false;
  // Equals 25 steps. Ten steps after the stop the oldest particle is about 0.4 s old and all ten
  // still live; twenty steps later even the youngest is past 0.5 s.
  ps->startLifetime = 0.5f;
  frames(10);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 0);
  ps->play();
  EXPECT_TRUE(ps->isPlaying());
  frames(10);
  EXPECT_EQ(ps->particleCount(), 10);
  ps->stop();
  EXPECT_FALSE(ps->isPlaying());
  frames(10);
  EXPECT_EQ(ps->particleCount(), 10) << "in flight: they live on";
  frames(20);
  EXPECT_EQ(ps->particleCount(), 0) << "and die at the end of their life";

  // Not looping: emits for its duration, plays until the last one died.
  ps->looping = false;
  // 0.2 s at 50/s makes 10 particles. After 15 frames (0.3 s) emission is over but the oldest has
  // not reached 0.5 s, so the system is playing without emitting. By 45 frames (0.9 s) all have
  // died.
  ps->duration = 0.2f;
  ps->play();
  frames(15);
  EXPECT_EQ(ps->particleCount(), 10);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  frames(30);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  // The runner's name for it.
  const FieldInfo* f = ps->type()->findField("isPlaying");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->get(ps).get<bool>());
}

TEST_F(ParticleTest, PlaysOnAwakeFromSceneData) {
  GameObject* o = engine_->createObject("Fountain");
  auto* ps = o->addComponent<ParticleSystem>();
  // No field was set, so this checks the defaults: a newly added emitter plays at once.
  EXPECT_TRUE(ps->isPlaying());
}

TEST_F(ParticleTest, LocalParticlesMoveWithTheEmitterWorldOnesDoNot) {
  for (ParticleSpace space : {ParticleSpace::Local, ParticleSpace::World}) {
    ParticleSystem* ps = gun(false);
    ps->collision = false;
    ps->simulationSpace = space;
    // Works on a stopped emitter, which leaves exactly one particle to follow.
    ps->emit(1);
    frames(5);  // 0.1 s at 10 m/s along +z
    // Moved only after the flight, with no step in between: a local particle is carried along to
    // (3, 0, 1), a world one stays at (0, 0, 1).
    ps->transform().setPosition({3, 0, 0});
    Vec3 p = ps->worldPosition(ps->particles()[0]);
    Vec3 want = space == ParticleSpace::Local ? Vec3{3, 0, 1} : Vec3{0, 0, 1};
    EXPECT_NEAR((p - want).length(), 0, 1e-4f) << static_cast<int>(space);
    engine_->destroy(&ps->gameObject());
    frames();
  }
}

TEST_F(ParticleTest, SizeAndColourGoFromStartToEndOverLife) {
  ParticleSystem* ps = gun(false);
  ps->collision = false;
  ps->startLifetime = 1;
  ps->startSize = 2;
  ps->endSize = 0;
  ps->startColor = {1, 0, 0, 1};
  ps->endColor = {0, 0, 1, 0};
  ps->emit(1);
  // 25 steps of 0.02 s are 0.5 s of a 1 s life. Each value goes linearly, so size 2 to 0 is at 1
  // and each changing colour channel is at 0.5.
  frames(25);  // half its life
  const Particle& p = ps->particles()[0];
  EXPECT_NEAR(p.size, 1, 1e-4f);
  EXPECT_NEAR(p.color.r, 0.5f, 1e-4f);
  EXPECT_NEAR(p.color.b, 0.5f, 1e-4f);
  EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
}

TEST_F(ParticleTest, OneReportPerObjectPerStepWithThatStepsEvents) {
  ParticleSystem* ps = gun(false);
  // Needed because the gun turns between the two bursts: local particles would turn with it, and
  // the first three would leave their course to the left wall.
  ps->simulationSpace = ParticleSpace::World;
  HitListener* l = listen(ps);
  wall("Left", {-2.5f, 0, 5});
  wall("Right", {2.5f, 0, 5});
  frames();
  // Three particles toward the left wall, two toward the right, all at once.
  Transform& t = ps->transform();
  t.lookAt({-2.5f, 0, 5});
  ps->emit(3);
  t.lookAt({2.5f, 0, 5});
  // The walls mirror each other, so both bursts fly the same 5.3 m or so and land in the same
  // step, after about 0.53 s.
  ps->emit(2);
  while (l->reports.empty() && engine_->time().time() < 2) frames();
  ASSERT_EQ(l->reports.size(), 2u) << "one report per object hit in the step";
  EXPECT_EQ(l->reports[0].object, "Left");
  EXPECT_EQ(l->reports[1].object, "Right");
  ASSERT_EQ(l->reports[0].events.size(), 3u);
  ASSERT_EQ(l->reports[1].events.size(), 2u);
  for (const auto& r : l->reports) {
    for (const ParticleCollisionEvent& e : r.events) {
      EXPECT_NEAR(e.intersection.z, 4.75f, 1e-3f) << "on the wall's near face";
      EXPECT_NEAR(e.normal.z, -1, 1e-3f);
      EXPECT_NEAR(e.velocity.length(), 10, 1e-3f);
      ASSERT_NE(e.collider, nullptr);
      EXPECT_EQ(e.collider->gameObject().name(), r.object);
    }
  }
  EXPECT_EQ(ps->particleCount(), 0) << "particles that hit die";
  frames();
  EXPECT_EQ(l->reports.size(), 2u) << "nothing hit in the next step";
  // Starts with seven stale entries to show that a call that finds nothing still empties the list.
  std::vector<ParticleCollisionEvent> out(7);
  EXPECT_EQ(ps->getCollisionEvents(*engine_->findByName("Left"), out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(ParticleTest, EventListIsRefilledInPlace) {
  ParticleSystem* ps = gun();
  GameObject* w = wall("Wall", {0, 0, 3});
  std::vector<ParticleCollisionEvent> out;
  // Room for more events than a step brings at one particle a step. The data pointer then stays
  // the same only if the call refills this buffer rather than swapping in another.
  out.reserve(16);
  const ParticleCollisionEvent* data = out.data();
  int reports = 0;
  for (int i = 0; i < 100; ++i) {
    frames();
    if (ps->getCollisionEvents(*w, out) > 0) ++reports;
    EXPECT_EQ(out.data(), data);
  }
  // The near face is 2.75 m away, so the first hit comes after about 14 steps and some 86 of the
  // 100 can report; 50 leaves a margin.
  EXPECT_GT(reports, 50) << "one particle a step reaches the wall";
}

// The speed wanted is the 10 m/s of the gun times bounce. It is not looked at when no particle
// should be left.
struct LandingCase {
  const char* name;
  bool die;
  float bounce;
  int wantAlive;
  float wantSpeedAfter;
};

TEST_F(ParticleTest, HittingParticlesDieOrBounce) {
  const LandingCase cases[] = {
      {"die", true, 0.5f, 0, 0},
      {"bounce at half speed", false, 0.5f, 1, 5},
      {"bounce dead", false, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* ps = gun(false);
    ps->simulationSpace = ParticleSpace::World;
    ps->dieOnCollision = c.die;
    ps->bounce = c.bounce;
    GameObject* w = wall("Wall", {0, 0, 3});
    ps->emit(1);
    // The 20 steps last 0.4 s, leaving about 0.125 s after the hit: at 5 m/s the bounced particle
    // is then some 0.6 m back from the wall.
    frames(20);  // reaches the wall after about 0.275 s
    ASSERT_EQ(ps->particleCount(), c.wantAlive);
    // The dying case leaves an empty list, so particles()[0] may not be read there.
    if (c.wantAlive) {
      const Particle& p = ps->particles()[0];
      EXPECT_NEAR(p.velocity.length(), c.wantSpeedAfter, 1e-3f);
      if (c.wantSpeedAfter > 0) {
        EXPECT_LT(p.velocity.z, 0) << "back toward the gun";
      }
      EXPECT_LT(p.position.z, 2.75f) << "on the near side of the wall";
    }
    engine_->destroy(&ps->gameObject());
    // The wall has to go too, or the next case would fire at two of them in the same place.
    engine_->destroy(w);
    frames();
  }
}

TEST_F(ParticleTest, LayerMaskAndDestroyedObjectsAreLeftOut) {
  ParticleSystem* ps = gun();
  // 513 is 512 + 1, bits 9 and 0. Layer 2, where Sea is put, is not among them, so particles fly
  // on through it to Near.
  ps->collidesWith = 513;
  HitListener* l = listen(ps);
  GameObject* sea = wall("Sea", {0, 0, 2});
  sea->setLayer(2);
  sea->getComponent<BoxCollider>()->isTrigger = true;
  GameObject* near = wall("Near", {0, 0, 4});
  wall("Far", {0, 0, 6});
  frames(60);
  ASSERT_FALSE(l->reports.empty());
  for (const auto& r : l->reports) EXPECT_EQ(r.object, "Near");
  engine_->destroy(near);
  // By now the stream reaches Near on every step, so a single hit on it after destroy() would show
  // up in the loop below.
  l->reports.clear();
  frames(60);
  ASSERT_FALSE(l->reports.empty());
  for (const auto& r : l->reports) EXPECT_EQ(r.object, "Far") << "a destroyed wall stops nothing";
}

TEST_F(ParticleTest, LocalEmitterAimsWithItsObject) {
  ParticleSystem* ps = gun();
  HitListener* l = listen(ps);
  wall("Ahead", {0, 0, 5});
  // Thin along x instead of z, so particles flying along +x meet its broad side, whose normal
  // points back along −x.
  wall("Right", {5, 0, 0}, {0.5f, 4, 4});
  ps->transform().setEulerAngles({0, 90, 0});  // forward turns to +x
  frames(60);
  ASSERT_FALSE(l->reports.empty());
  for (const auto& r : l->reports) {
    EXPECT_EQ(r.object, "Right");
    for (auto& e : r.events) EXPECT_NEAR(e.normal.x, -1, 1e-3f);
  }
}

}  // namespace
}  // namespace tw::test
