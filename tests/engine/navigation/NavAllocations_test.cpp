// Steady-state navigation frames allocate nothing: a counting global
// allocator watches frames in which agents walk, meet, go round an obstacle
// and are sent on again.
#include <cmath>
#include <cstdlib>
#include <new>

#include "NavFixture.h"

// These are the program's allocation functions, so freeing what they
// return with free() is a match; GCC cannot see that once they inline.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
bool gCounting = false;
long gAllocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return ::operator new(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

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
  gAllocations = 0;
  gCounting = true;
  for (int i = 0; i < 800; ++i) {
    retarget();
    frames();
  }
  gCounting = false;
  EXPECT_EQ(gAllocations, 0);
  EXPECT_GE(sent, 12);  // every agent got somewhere and was sent on
  EXPECT_EQ(nav().agentsOnMesh(), 12);
}

}  // namespace
}  // namespace tw
