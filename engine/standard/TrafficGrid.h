#pragma once
// The traffic cars' places on the ground (x, z), bucketed in square cells so
// that finding what lies near a car looks at the few cars around it, not at
// every car of the city. Cars are numbered 0..n-1 by the caller; a car whose
// place is not finite is in no cell (it is near nothing). Allocates only when
// the number of cars grows past what it held before.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"

namespace tw {

class TrafficGrid {
 public:
  // Starts over with n cars, each at at(i), in cells fit for searches out to
  // `reach` (the largest reach that will be asked for).
  template <class At>
  void rebuild(int n, float reach, At&& at) {
    reset(n, reach);
    for (int i = 0; i < n; ++i) place(i, at(i));
  }
  // Car i is now at p.
  void move(int i, Vec3 p);

  // Calls visit(i) for every car within `radius` of p on the ground, and
  // maybe for some farther ones (callers test what they are given); a car
  // may be visited twice.
  template <class Visit>
  void forNear(Vec3 p, float radius, Visit&& visit) const {
    if (count_ == 0) return;
    int64_t x0 = cellOf(p.x - radius), x1 = cellOf(p.x + radius);
    int64_t z0 = cellOf(p.z - radius), z1 = cellOf(p.z + radius);
    // A search wider than the grid holds is cheaper over every car.
    if (!(radius <= reach_) || x1 - x0 > 3 || z1 - z0 > 3) {
      for (int i = 0; i < count_; ++i) visit(i);
      return;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t z = z0; z <= z1; ++z)
        for (int i = head_[bucket(x, z)]; i >= 0; i = next_[static_cast<size_t>(i)])
          if (cellX_[static_cast<size_t>(i)] == x && cellZ_[static_cast<size_t>(i)] == z) visit(i);
  }

 private:
  static constexpr int64_t kNowhere = INT64_MIN;
  void reset(int n, float reach);
  void place(int i, Vec3 p);
  void unlink(int i);
  int64_t cellOf(float v) const;
  size_t bucket(int64_t x, int64_t z) const;

  int count_ = 0;
  float reach_ = 0;
  float cell_ = 1;
  std::vector<int> head_;  // per bucket: its first car, or -1
  std::vector<int> next_, prev_;
  std::vector<int64_t> cellX_, cellZ_;
};

}  // namespace tw
