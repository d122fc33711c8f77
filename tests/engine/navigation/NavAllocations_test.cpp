// Steady-state navigation frames allocate nothing: the heap counter watches
// frames in which agents walk, meet, go round an obstacle and are sent on
// again.
#include <cmath>

#include "NavFixture.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

class NavAllocationTest : public test::NavFixture {};

TEST_F(NavAllocationTest, WalkingFramesAllocateNothingOnceWarm) {
  floor(40, 40, 0, {{0, 1, 0}, {4, 2, 4}});
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 12; ++i) {
    float ang = static_cast<float>(i) * 0.5236f;
    agents.push_back(agent({12 * std::cos(ang), 0, 12 * std::sin(ang)}));
  }
  // Each agent walks to the point opposite itself and back, so they meet in
  // the middle and go round the block.
  int sent = 0;
  auto retarget = [&] {
    for (NavMeshAgent* a : agents)
      if (!a->pathPending() && a->remainingDistance() <= 0.3f) {
        Vec3 p = pos(a);
        a->setDestination({-p.x, 0, -p.z});
        ++sent;
      }
  };
  for (int i = 0; i < 60; ++i) {
    retarget();
    frames();
  }
  sent = 0;
  if (!test::canCountAllocations()) GTEST_SKIP() << "allocations are counted in the plain build";
  test::startCountingAllocations();
  for (int i = 0; i < 800; ++i) {
    retarget();
    frames();
  }
  EXPECT_EQ(test::stopCountingAllocations(), 0);
  EXPECT_GE(sent, 12);  // every agent got somewhere and was sent on
  EXPECT_EQ(nav().agentsOnMesh(), 12);
}

}  // namespace
}  // namespace tw
