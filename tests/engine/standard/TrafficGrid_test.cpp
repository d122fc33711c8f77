// The traffic cars' grid finds every car the search over all cars finds near
// a place, over a table of layouts, also after cars have moved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/math/Random.h"
#include "engine/standard/TrafficGrid.h"

namespace tw {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Layout {
  const char* name;
  std::vector<Vec3> cars;
  float reach;
};

std::vector<Vec3> scattered(int n, float half, uint32_t seed) {
  Random r(seed);
  std::vector<Vec3> v;
  for (int i = 0; i < n; ++i) v.push_back({r.range(-half, half), 0, r.range(-half, half)});
  return v;
}

std::vector<Layout> layouts() {
  std::vector<Layout> l;
  l.push_back({"a city's traffic", scattered(200, 150, 1), 11.7f});
  l.push_back({"a dense jam", scattered(300, 12, 2), 11.7f});
  std::vector<Vec3> queue;  // a queue along one road, across cell edges
  for (int i = 0; i < 60; ++i) queue.push_back({-40.0f + 1.5f * static_cast<float>(i), 0, 0.3f});
  l.push_back({"a queue on a road", queue, 11.7f});
  l.push_back({"all on one spot", std::vector<Vec3>(20, Vec3{5, 0, 5}), 11.7f});
  l.push_back(
      {"far off", {{1e30f, 0, 1e30f}, {1e30f, 0, 1e30f}, {-3e38f, 0, 0}, {1e7f, 0, 1e7f}}, 11.7f});
  l.push_back({"not finite", {{kNaN, 0, 0}, {kInf, 0, 0}, {0, 0, -kInf}, {1, 0, 1}}, 11.7f});
  l.push_back({"a reach of nothing", scattered(50, 20, 3), 0});
  l.push_back({"a reach wider than the city", scattered(50, 20, 4), 500});
  l.push_back({"no cars", {}, 11.7f});
  return l;
}

std::vector<int> visited(const TrafficGrid& g, int n, Vec3 at, float radius) {
  std::vector<int> seen(static_cast<size_t>(n), 0);
  g.forNear(at, radius, [&](int i) { seen[static_cast<size_t>(i)] = 1; });
  return seen;
}

void expectFindsAllNear(const TrafficGrid& g, const std::vector<Vec3>& cars, Vec3 at, float radius,
                        const std::string& what) {
  std::vector<int> seen = visited(g, static_cast<int>(cars.size()), at, radius);
  for (size_t i = 0; i < cars.size(); ++i) {
    float dx = cars[i].x - at.x, dz = cars[i].z - at.z;
    if (dx * dx + dz * dz <= radius * radius) {
      EXPECT_TRUE(seen[i]) << what << ": car " << i << " near (" << at.x << ", " << at.z << ")";
    }
  }
}

TEST(TrafficGrid, FindsEveryCarTheFullSearchFinds) {
  Random r(99);
  for (const Layout& l : layouts()) {
    std::vector<Vec3> cars = l.cars;
    TrafficGrid g;
    const int n = static_cast<int>(cars.size());
    g.rebuild(n, l.reach, [&](int i) { return cars[static_cast<size_t>(i)]; });
    auto check = [&](const std::string& when) {
      // From every car and from places around the layout, at the reach and within it.
      std::vector<Vec3> from = cars;
      for (int k = 0; k < 40; ++k)
        from.push_back({r.range(-160.0f, 160.0f), 0, r.range(-160.0f, 160.0f)});
      for (Vec3 at : from)
        for (float radius : {l.reach, l.reach * 0.5f, 0.0f, kInf, kNaN})
          expectFindsAllNear(g, cars, at, radius, std::string(l.name) + when);
    };
    check("");
    // Cars move by small steps (driving), by jumps (teleports) and off to nowhere.
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < n; ++i) {
        Vec3& p = cars[static_cast<size_t>(i)];
        if (i % 7 == 3) {
          p = {r.range(-150.0f, 150.0f), 0, r.range(-150.0f, 150.0f)};
        } else if (i % 11 == 5) {
          p = {kNaN, 0, 0};
        } else if (std::isfinite(p.x)) {
          p = p + Vec3{r.range(-2.0f, 2.0f), 0, r.range(-2.0f, 2.0f)};
        }
        g.move(i, p);
      }
      check(" after moving, round " + std::to_string(round));
    }
  }
}

TEST(TrafficGrid, LooksAtFewCarsInASpreadCity) {
  // Not every car for every search: the point of the grid.
  std::vector<Vec3> cars = scattered(400, 200, 5);
  TrafficGrid g;
  g.rebuild(400, 11.7f, [&](int i) { return cars[static_cast<size_t>(i)]; });
  int seen = 0;
  g.forNear(cars[0], 11.7f, [&](int) { ++seen; });
  EXPECT_LT(seen, 40);
}

}  // namespace
}  // namespace tw
