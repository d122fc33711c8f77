// The traffic simulation: cars drive their loops, keep their distance,
// brake for the player, stop driving once crashed, and allocate nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppSettings.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/standard/TrafficCar.h"
#include "engine/standard/TrafficSystem.h"
#include "support/EngineFixture.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

// Drives cars round rectangular roads and checks their speed, gaps, engine sounds and allocations.
// A road is an object whose children, in order, are the points of the route. Cars are set up while
// inactive and switched on last, and from then on the traffic system moves them as the fixture's
// frames() passes time. Tests change the scene between runs, by marking a crash or moving the
// player or the listener, and look at how the cars respond.
class TrafficTest : public test::EngineFixture {
 protected:
  // A loop of road points on a rectangle w × h, counter-clockwise from the origin.
  Transform* loop(float w, float h) {
    GameObject* r = engine_->createObject("Road");
    // The order of creation is the order of driving, so startPoint and nextPoint() are indices
    // into this list, 0 to 3.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{w, 0, 0}, Vec3{w, 0, h}, Vec3{0, 0, h}})
      engine_->createObject("Point", &r->transform())->transform().setPosition(p);
    return &r->transform();
  }
  // With `engine`, the car carries an engine loop heard within 40.
  TrafficCar& car(Transform* road, Vec3 at, int start, float speed = 8, bool engine = false) {
    GameObject* o = engine_->createObject("TrafficCar");
    // Kept inactive until the route, speed and sound are set, so the car does not come alive half
    // configured.
    o->setActive(false);
    o->setTag("TrafficCar");
    o->transform().setPosition(at);
    o->addComponent<BoxCollider>()->size = {1.8f, 1.4f, 4};
    o->addComponent<Rigidbody>()->setIsKinematic(true);
    auto* c = o->addComponent<TrafficCar>();
    c->route = road;
    c->startPoint = start;
    c->speed = speed;
    if (engine) {
      auto* s = o->addComponent<AudioSource>();
      s->clip = engineLoop_;
      s->loop = true;
      // The source must not start by itself: which engines sound is for the traffic system to
      // choose, and the test on the nearest engines counts on that.
      s->playOnAwake = false;
      s->spatialBlend = 1;
      s->maxDistance = 40;
    }
    o->setActive(true);
    return *c;
  }
  // Adding 0.5 rounds to the nearest whole frame; plain truncation could lose one when the
  // division lands just under an integer.
  void runFor(double s) { frames(static_cast<int>(s / frameDt() + 0.5)); }
  std::shared_ptr<AudioClip> engineLoop_ =
      std::make_shared<AudioClip>("engine", 1000, 1, std::vector<int16_t>(500));
};

TEST_F(TrafficTest, CarDrivesItsLoopRoundAtItsOwnSpeed) {
  Transform* road = loop(40, 20);
  // The car stands on point 0, so its first goal is point 1.
  auto& c = car(road, {0, 0, 0}, 1, 10);
  std::vector<int> visited;
  for (int i = 0; i < 700; ++i) {
    frames();
    // A goal is stored only when it changes, which turns 700 samples into the sequence of points.
    // The fifth entry, 1 again, appears once the car has come back round to point 0.
    if (visited.empty() || visited.back() != c.nextPoint()) visited.push_back(c.nextPoint());
  }
  // 120 units of loop at up to 10 m/s in 14 s: more than one lap.
  ASSERT_GE(visited.size(), 5u);
  EXPECT_EQ((std::vector<int>(visited.begin(), visited.begin() + 5)),
            (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_NEAR(c.currentSpeed(), 10, 1e-4f);
  Vec3 p = c.transform().position();
  EXPECT_NEAR(p.y, 0, 1e-4f);  // on the road
}

TEST_F(TrafficTest, FollowerKeepsItsDistanceAndStandsBehindAStoppedCar) {
  Transform* road = loop(200, 20);
  auto& lead = car(road, {20, 0, 0}, 1, 4);
  auto& follower = car(road, {0, 0, 0}, 1, 12);
  float nearest = 1e9f;
  for (int i = 0; i < 500; ++i) {
    frames();
    // The smallest gap over the whole run is kept, since a follower could run too close while
    // braking and still end at a proper distance.
    nearest = std::min(
        nearest, Vec3::distance(lead.transform().position(), follower.transform().position()));
  }
  EXPECT_GE(nearest, follower.stopGap - 0.2f);
  EXPECT_LT(follower.currentSpeed(), 6);  // held to the slower car's pace
  lead.crashed = true;                    // a crashed car no longer drives
  Vec3 wreck = lead.transform().position();
  runFor(5);
  // Exact equality: the crashed car must stop dead and not roll on.
  EXPECT_EQ(lead.transform().position(), wreck);
  EXPECT_NEAR(follower.currentSpeed(), 0, 1e-3f);
  float gap = Vec3::distance(wreck, follower.transform().position());
  EXPECT_GE(gap, follower.stopGap - 0.2f);
  // The upper bound catches a follower that halts far too early, which the lower one would let
  // pass.
  EXPECT_LE(gap, follower.stopGap + 0.5f);
}

TEST_F(TrafficTest, CarBrakesForThePlayerAndGoesOnWhenTheWayIsClear) {
  Transform* road = loop(200, 20);
  GameObject* player = engine_->createObject("Player");
  // Half a unit off the line of travel, so the car must react to someone within its width and not
  // only exactly on its path.
  player->transform().setPosition({30, 0, 0.5f});
  auto& c = car(road, {0, 0, 0}, 1);
  c.yieldTo = &player->transform();
  // With a free road, 8 s at the default speed of 8 would carry the car to about 64, well past the
  // player at 30.
  runFor(8);
  EXPECT_NEAR(c.currentSpeed(), 0, 1e-3f);
  EXPECT_LT(c.transform().position().x, 30 - c.stopGap + 0.3f);
  player->transform().setPosition({30, 0, 8});  // off the road
  runFor(4);
  EXPECT_NEAR(c.currentSpeed(), c.speed, 1e-3f);
  EXPECT_GT(c.transform().position().x, 30);
}

TEST_F(TrafficTest, FortyCarsDriveWithoutAllocating) {
  Transform* a = loop(300, 120);
  for (int i = 0; i < 40; ++i) {
    // A spacing of 7 puts the last car at 273, still on the first side of 300. Speeds from 6 to 10
    // make faster cars close up on slower ones, so following is exercised too.
    float x = 7.0f * static_cast<float>(i % 40);
    car(a, {x, 0, 0}, 1, 6 + static_cast<float>(i % 5));
  }
  EXPECT_EQ(engine_->system<TrafficSystem>().carCount(), 40u);
  // Lists and buffers may grow in these first two seconds; only what comes after them is counted.
  runFor(2);
  if (!test::canCountAllocations()) GTEST_SKIP() << "allocations are not counted in this build";
  test::startCountingAllocations();
  runFor(3);
  EXPECT_EQ(test::stopCountingAllocations(), 0);
}

// Forty cars with engine loops: only the nearest within their reach of the
// listener play, at most TrafficSystem::kHeardCars of them, and the set
// follows the listener.
TEST_F(TrafficTest, OnlyTheNearestEnginesWithinReachPlay) {
  // Chosen before any source or listener exists, so the test plays through the silent backend from
  // the start.
  engine_->settings().set("audio.backend", "silent");
  Transform* a = loop(300, 120);
  std::vector<TrafficCar*> cars;
  for (int i = 0; i < 40; ++i)
    cars.push_back(&car(a, {7.0f * static_cast<float>(i), 0, 0}, 1, 6, true));
  GameObject* ear = engine_->createObject("Ear");
  ear->addComponent<AudioListener>();
  struct Case {
    Vec3 at;
    int heard;  // cars whose engines play
  };
  // At 0 the cars at 0, 7, 14, 21, 28 and 35 are within 40, which makes 6. At 140 the eleven from
  // 105 to 175 are in reach, so the limit decides. At a depth of 500 the whole road is too far
  // away.
  const Case cases[] = {{{0, 0, 0}, 6}, {{140, 0, 0}, TrafficSystem::kHeardCars}, {{0, 0, 500}, 0}};
  for (const Case& c : cases) {
    // The sums 0, 140 and 500 differ, so the label tells the cases apart.
    SCOPED_TRACE(c.at.x + c.at.z);
    ear->transform().setPosition(c.at);
    frames(3);
    float farthestHeard = 0, nearestSilent = 1e9f;
    int heard = 0;
    for (TrafficCar* t : cars) {
      float d = Vec3::distance(t->transform().position(), c.at);
      if (t->gameObject().getComponent<AudioSource>()->isPlaying()) {
        ++heard;
        farthestHeard = std::max(farthestHeard, d);
        // The extra 0.5 allows for cars that moved a little between the choice of engines and this
        // measurement.
        EXPECT_LE(d, 40.5f) << "beyond the source's reach";
      } else {
        nearestSilent = std::min(nearestSilent, d);
      }
    }
    EXPECT_EQ(heard, c.heard);
    if (heard > 0) {
      EXPECT_LE(farthestHeard, nearestSilent) << "the nearest cars are heard";
    }
  }
}

TEST_F(TrafficTest, CarWithoutRoadStandsWithOneLine) {
  auto& c = car(nullptr, {5, 0, 5}, 0);
  runFor(1);
  EXPECT_EQ(c.transform().position(), (Vec3{5, 0, 5}));
  int lines = 0;
  for (auto& l : log_.lines())
    if (l.text.find("no road points") != std::string::npos) ++lines;
  // One second is many frames, so a count of 1 shows that the missing road is reported once and
  // not in each frame.
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace tw
