// Agents walking the navigation mesh: arrival, off-mesh destinations,
// holding, avoidance, enabling and destruction.
#include <cmath>

#include "NavFixture.h"

namespace tw {
namespace {

using test::NavFixture;

// Walks agents over floors built in code and checks where they end up, how fast they go and what
// they report on the way. A test lays the floor, places an agent, sets a destination and runs
// frames until the agent has a path and stands still, or game time runs out. Distances to a goal
// are measured flat, so that small height differences of the mesh don't count, and height is
// checked separately where it matters. The interruption tests leave the destination alone, so
// walking on shows that it was kept.
class NavMeshAgentTest : public NavFixture {};

struct StopCase {
  const char* name;
  float stoppingDistance;
  float speed;
  bool autoBraking;
};

// NavFixture already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second copy of that base.
class ArrivalTest : public NavFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ArrivalTest, ReachesTheDestinationAndStopsWithinStoppingDistance) {
  const StopCase c = GetParam();
  floor(30, 30);
  NavMeshAgent* a = agent({-10, 0, 0});
  a->stoppingDistance = c.stoppingDistance;
  a->speed = c.speed;
  a->autoBraking = c.autoBraking;
  const Vec3 goal{10, 0, 0};
  a->setDestination(goal);
  // The path is not there yet right after the call; it is worked out while frames run.
  EXPECT_TRUE(a->pathPending());
  float lastSpeed = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        // Returning before the assignment keeps the speed of the last frame in which the agent
        // still moved. Taken on arrival, it would be about zero with or without braking.
        if (arrived(a)) return true;
        lastSpeed = a->velocity().length();
        return false;
      },
      20));

  float d = flatDistance(pos(a), goal);
  // For a stopping distance of 2 the two bounds allow 1.5 to 2.1 metres.
  EXPECT_LE(d, c.stoppingDistance + 0.1f);
  // It stops near the stopping distance, not well short of it.
  EXPECT_GE(d, c.stoppingDistance - 0.5f);
  EXPECT_LE(a->remainingDistance(), c.stoppingDistance + 0.1f);
  EXPECT_NEAR(pos(a).y, 0, 0.2f);
  // Braking agents slow down on the way in; the others arrive at speed.
  if (c.autoBraking) {
    EXPECT_LT(lastSpeed, 0.5f * c.speed);
  } else {
    // Without braking the last moving frame is still above 0.8 * 3.5 = 2.8 metres a second, while
    // a braking agent at that speed must be below 1.75.
    EXPECT_GT(lastSpeed, 0.8f * c.speed);
  }
  // It turned toward where it walked.
  EXPECT_GT(a->transform().forward().x, 0.95f);

  // An agent that has arrived must not creep on or be pushed back during the next 30 frames.
  Vec3 stood = pos(a);
  frames(30);
  EXPECT_LT(Vec3::distance(pos(a), stood), 1e-3f);
}

// Test names may hold letters, digits and underscores, so "two metres short" becomes
// "two_metres_short". Any case type with a `name` works, and names must differ within a suite.
template <class T>
std::string caseName(const ::testing::TestParamInfo<T>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (ch == ' ') ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Distances, ArrivalTest,
                         ::testing::Values(StopCase{"at the point", 0, 3.5f, true},
                                           StopCase{"half a metre short", 0.5f, 3.5f, true},
                                           StopCase{"two metres short", 2, 3.5f, true},
                                           StopCase{"fast", 1, 8, true},
                                           StopCase{"without braking", 1, 3.5f, false}),
                         caseName<StopCase>);

TEST_F(NavMeshAgentTest, WalksAtItsSpeed) {
  floor(40, 10);
  NavMeshAgent* a = agent({-15, 0, 0});
  a->speed = 2;
  // High enough to reach full speed in one 0.02 second frame (100 * 0.02 = 2), so the five frames
  // before measuring are ample. The goal is far enough away that braking doesn't touch the
  // measured second.
  a->acceleration = 100;
  a->setDestination({15, 0, 0});
  frames(5);
  float x0 = pos(a).x;
  frames(50);  // one second
  EXPECT_NEAR(pos(a).x - x0, 2.0f, 0.1f);
  EXPECT_NEAR(a->velocity().length(), 2.0f, 0.05f);
}

struct OffMeshCase {
  const char* name;
  Vec3 destination;
  Vec3 expected;
  float tolerance;
};

class OffMeshTest : public NavFixture, public ::testing::WithParamInterface<OffMeshCase> {};

// The floor is 20 × 20 (edges at ±10) with a 4 × 4 block at (0, 0, 6);
// agents of radius 0.5 keep that far from edges and the block.
TEST_P(OffMeshTest, GoesToTheNearestPointOnTheMesh) {
  const OffMeshCase c = GetParam();
  // Obstacles come in pairs of centre and size, so this block covers x from -2 to 2 and z from 4
  // to 8.
  floor(20, 20, 0, {{0, 1, 6}, {4, 2, 4}});
  NavMeshAgent* a = agent({0, 0, -6});
  a->setDestination(c.destination);
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20)) << c.name;
  EXPECT_LT(flatDistance(pos(a), c.expected), c.tolerance) << c.name;
  // The agent reports the point it really walks to, not the one it was given.
  EXPECT_LT(flatDistance(a->destination(), c.expected), c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, OffMeshTest,
    ::testing::Values(OffMeshCase{"beyond the east edge", {30, 0, 0}, {9.5f, 0, 0}, 0.35f},
                      OffMeshCase{"beyond a corner", {20, 0, -20}, {9.5f, 0, -9.5f}, 0.5f},
                      OffMeshCase{"high above the floor", {-3, 8, -2}, {-3, 0, -2}, 0.2f},
                      OffMeshCase{"inside the block", {0, 0, 4.6f}, {0, 0, 3.5f}, 0.35f}),
    caseName<OffMeshCase>);

TEST_F(NavMeshAgentTest, IsStoppedHoldsItAndClearingItWalksOn) {
  floor(30, 10);
  NavMeshAgent* a = agent({-12, 0, 0});
  const Vec3 goal{12, 0, 0};
  a->setDestination(goal);
  frames(40);
  // Makes sure the agent is well under way, or the hold below would prove nothing.
  ASSERT_GT(pos(a).x, -11.0f);

  a->isStopped = true;
  // One frame lets the flag take effect before the position is noted.
  frames();
  Vec3 held = pos(a);
  frames(60);
  EXPECT_LT(Vec3::distance(pos(a), held), 1e-3f);
  EXPECT_LT(a->velocity().length(), 1e-3f);
  EXPECT_TRUE(a->hasPath());
  EXPECT_NEAR(a->destination().x, goal.x, 0.01f);

  // The kept path is enough to walk on; no destination is set again.
  a->isStopped = false;
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_LT(flatDistance(pos(a), goal), 0.1f);
}

TEST_F(NavMeshAgentTest, TwoAgentsWalkingAtEachOtherPassWithoutOverlapping) {
  floor(30, 10);
  NavMeshAgent* a = agent({-8, 0, 0}, "A");
  NavMeshAgent* b = agent({8, 0, 0}, "B");
  a->setDestination({8, 0, 0});
  b->setDestination({-8, 0, 0});
  float closest = 1e9f;
  bool sidestepped = false;
  ASSERT_TRUE(runUntil(
      [&] {
        closest = std::min(closest, flatDistance(pos(a), pos(b)));
        // Both start on the line z = 0, so one has to leave it to get past. Either may do so, as
        // how they share the detour is left open.
        sidestepped |= std::fabs(pos(a).z) > 0.2f || std::fabs(pos(b).z) > 0.2f;
        return arrived(a) && arrived(b);
      },
      30));
  // Radii 0.5 each: centres stay about a metre apart.
  EXPECT_GT(closest, 0.8f);
  EXPECT_TRUE(sidestepped);
  EXPECT_LT(flatDistance(pos(a), {8, 0, 0}), 0.3f);
  EXPECT_LT(flatDistance(pos(b), {-8, 0, 0}), 0.3f);
}

enum class Off { Component, Object };

// Switching off the component and switching off its whole object must have the same effect, so
// both run through one test.
class DisableTest : public NavFixture, public ::testing::WithParamInterface<Off> {};

TEST_P(DisableTest, ADisabledAgentStandsStillAndWalksOnWhenEnabled) {
  floor(30, 10);
  NavMeshAgent* a = agent({-12, 0, 0});
  const Vec3 goal{12, 0, 0};
  a->setDestination(goal);
  frames(30);
  auto setOn = [&](bool on) {
    if (GetParam() == Off::Component) {
      a->setEnabled(on);
    } else {
      a->gameObject().setActive(on);
    }
  };
  setOn(false);
  Vec3 stood = pos(a);
  frames(60);
  // Exact equality, with no frame between switching off and noting the position: not even one last
  // step is allowed.
  EXPECT_EQ(pos(a), stood);
  // The agent gives up its place on the mesh while off, so the others no longer have to go round
  // it.
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_EQ(nav().agentsOnMesh(), 0);

  setOn(true);
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_LT(flatDistance(pos(a), goal), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Ways, DisableTest, ::testing::Values(Off::Component, Off::Object));

TEST_F(NavMeshAgentTest, DestroyingAnAgentMidWalkLeavesTheOthersWalking) {
  floor(30, 10);
  NavMeshAgent* a = agent({-12, 1, 0}, "A");
  NavMeshAgent* b = agent({-12, 1, 2}, "B");
  GameObject* parent = engine_->createObject("Parent");
  NavMeshAgent* c = agent({-12, 1, -2}, "C");
  // C is destroyed through its parent, not directly, which is a second way for an agent to go.
  c->transform().setParent(&parent->transform());
  for (auto* x : {a, b, c}) x->setDestination({12, 0, 0});
  frames(20);
  ASSERT_EQ(nav().agentsOnMesh(), 3);

  // The raw pointer dangles once the frame has ended, so the check after it goes through this
  // reference.
  Ref<NavMeshAgent> refA = a;
  engine_->destroy(&a->gameObject());
  a->setDestination({0, 0, 3});  // still callable until the frame ends
  engine_->destroy(parent);
  frames();
  EXPECT_FALSE(refA.alive());
  // A and C are gone and B remains.
  EXPECT_EQ(nav().agentsOnMesh(), 1);
  ASSERT_TRUE(runUntil([&] { return arrived(b); }, 20));
  EXPECT_LT(flatDistance(pos(b), {12, 0, 0}), 1.2f);
}

TEST_F(NavMeshAgentTest, NothingMovesAtTimeScaleZero) {
  floor(20, 20);
  NavMeshAgent* a = agent({-5, 0, 0});
  a->setDestination({5, 0, 0});
  frames(10);
  engine_->time().setTimeScale(0);
  frames();
  Vec3 stood = pos(a);
  Quat facing = a->transform().rotation();
  // Frames are counted here because runUntil waits on game time, which stands still at scale zero;
  // with an agent that doesn't arrive it would loop for ever.
  frames(30);
  EXPECT_EQ(pos(a), stood);
  EXPECT_EQ(a->transform().rotation(), facing);
  engine_->time().setTimeScale(1);
  frames(10);
  EXPECT_GT(pos(a).x, stood.x + 0.1f);
}

TEST_F(NavMeshAgentTest, WarpKeepsTheDestinationAndMovingTheObjectActsAsAWarp) {
  floor(30, 30);
  NavMeshAgent* a = agent({-10, 0, 0});
  const Vec3 goal{10, 0, 0};
  a->setDestination(goal);
  frames(20);

  // The target is half a metre above the floor, and the agent is put down on the mesh below it at
  // once, before a frame runs.
  EXPECT_TRUE(a->warp({5, 0.5f, 8}));
  EXPECT_LT(Vec3::distance(pos(a), {5, 0, 8}), 0.15f);
  // A failed warp returns false and leaves the agent where it stood.
  EXPECT_FALSE(a->warp({100, 0, 100}));  // nowhere near the mesh
  EXPECT_LT(Vec3::distance(pos(a), {5, 0, 8}), 0.15f);
  frames();
  // From the warped spot it heads for the goal: +x and -z.
  EXPECT_GT(a->velocity().x, 0);
  EXPECT_LT(a->velocity().z, 0);

  // Moved by hand, the object must take the agent along; otherwise the next frame would put it
  // back on its old spot. The path then starts from the new place.
  a->transform().setPosition({-10, 0, -10});
  frames();
  EXPECT_LT(flatDistance(pos(a), {-10, 0, -10}), 0.2f);
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_LT(flatDistance(pos(a), goal), 0.1f);
}

TEST_F(NavMeshAgentTest, BaseOffsetKeepsTheObjectThatFarAboveTheMesh) {
  floor(30, 10);
  NavMeshAgent* a = agent({-5, 1, 0});
  a->baseOffset = 1;
  a->setDestination({5, 0, 0});
  // An offset mistaken for a hand-made move would restart the agent every
  // frame and it would crawl.
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 6));
  EXPECT_NEAR(pos(a).y, 1, 0.15f);
  EXPECT_LT(flatDistance(pos(a), {5, 0, 0}), 0.1f);
  // The given height of 0 is a point on the mesh, and the offset is added to it, so the object
  // ends at 1.
  EXPECT_TRUE(a->warp({-3, 0, 2}));
  EXPECT_NEAR(pos(a).y, 1, 0.15f);
}

TEST_F(NavMeshAgentTest, ResetPathStopsTheAgentAndClearsThePath) {
  floor(30, 10);
  NavMeshAgent* a = agent({-12, 0, 0});
  a->setDestination({12, 0, 0});
  frames(30);
  a->resetPath();
  // Path and remaining distance are cleared at once, without a frame in between.
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0);
  // Gives the agent time to come to rest before its position is noted.
  frames(60);
  Vec3 stood = pos(a);
  frames(20);
  EXPECT_LT(Vec3::distance(pos(a), stood), 1e-3f);
}

TEST_F(NavMeshAgentTest, RemainingDistanceFollowsThePathAroundAnObstacle) {
  // A wall from z = -6 to 6 across the middle: the path goes round its end.
  floor(30, 30, 0, {{0, 1, 0}, {1, 2, 12}});
  NavMeshAgent* a = agent({-5, 0, 0});
  a->setDestination({5, 0, 0});
  frames();
  ASSERT_TRUE(a->hasPath());
  float straight = 10;
  // The agent's radius of 0.5 puts the turning point at z = 6.5, so the way is two legs of about
  // 8.2 metres, 16.4 in all against 10 straight through.
  float around = 2 * std::sqrt(5.0f * 5.0f + 6.5f * 6.5f);
  EXPECT_GT(a->remainingDistance(), straight + 3);
  EXPECT_NEAR(a->remainingDistance(), around, 1.5f);

  float widest = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        Vec3 p = pos(a);
        // Sampled just while the agent is level with the wall. If it never gets there the value
        // stays 0 and the last check fails.
        if (std::fabs(p.x) < 0.5f) widest = std::max(widest, std::fabs(p.z));
        EXPECT_FALSE(std::fabs(p.x) < 0.5f && std::fabs(p.z) < 6) << "walked through the wall";
        return arrived(a);
      },
      30));
  EXPECT_GT(widest, 6);
}

// A chaser sets its destination every frame: the same one costs no mesh
// search; a new one, or the same one on a rebuilt mesh, is looked up again.
TEST_F(NavMeshAgentTest, AskingForTheSameDestinationSearchesTheMeshOnce) {
  NavMeshSurface* f = floor(40, 10);
  NavMeshAgent* a = agent({-15, 0, 0});
  a->setDestination({15, 0, 0});
  frames(2);
  uint64_t before = nav().meshSearches();
  for (int i = 0; i < 50; ++i) {
    a->setDestination({15, 0, 0});
    frames();
  }
  EXPECT_EQ(nav().meshSearches(), before) << "the unchanged destination was searched for again";
  EXPECT_TRUE(a->hasPath());
  EXPECT_GT(pos(a).x, -14.0f) << "it walks on";

  a->setDestination({10, 0, 0});
  frames();
  EXPECT_GT(nav().meshSearches(), before) << "a new destination is looked up";
  EXPECT_NEAR(a->destination().x, 10, 0.1f);

  // The mesh is made again (a surface changed): the old answer is not reused.
  f->size = {40, 0, 12};
  f->setEnabled(false);
  frames();
  f->setEnabled(true);
  uint64_t rebuilt = nav().meshSearches();
  a->setDestination({10, 0, 0});
  frames();
  EXPECT_GT(nav().meshSearches(), rebuilt);
}

}  // namespace
}  // namespace tw
