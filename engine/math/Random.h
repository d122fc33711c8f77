#pragma once
// The app's one seeded generator, so that headless runs repeat for a seed.
#include <cstdint>

#include "engine/math/Vector.h"

namespace tw {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);
  uint64_t next();
  // Whole number in [min, max): max excluded; min when the range is empty.
  int range(int min, int max);
  // Float in [min, max].
  float range(float min, float max);
  float value();  // [0, 1]
  Vec2 insideUnitCircle();
  Vec3 insideUnitSphere();
  Vec3 onUnitSphere();

 private:
  uint64_t s_[4];
};

}  // namespace tw
