/*
 * Expands one 64-bit seed into four state words and derives integers, floats and points from the
 * stream. Each draw goes through `next()` and advances the shared state, so results repeat only if
 * the calls come in the same order.
 */
#include "engine/math/Random.h"

#include <cmath>

namespace tw {
namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::reseed(uint64_t seed) {
  // `splitmix` advances `seed` through its reference, so the four words differ and cannot all be
  // zero, a state the generator would never leave.
  for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**
uint64_t Random::next() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int min, int max) {
  if (max <= min) return min;
  // Widened first, since a span such as -2000000000 to 2000000000 overflows int.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int>(min + static_cast<int64_t>(next() % span));
}

// The top 24 bits divided by their largest value, so both 0 and 1 can occur.
float Random::value() { return static_cast<float>((next() >> 40) / double((1ull << 24) - 1)); }

float Random::range(float min, float max) { return min + (max - min) * value(); }

Vec2 Random::insideUnitCircle() {
  for (;;) {
    Vec2 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    // Points in the square's corners are drawn again; scaling them inward would make the disc
    // uneven.
    if (v.sqrLength() <= 1.0f) return v;
  }
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    Vec3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (v.sqrLength() <= 1.0f) return v;
  }
}

Vec3 Random::onUnitSphere() {
  for (;;) {
    Vec3 v = insideUnitSphere();
    if (v.sqrLength() > 1e-6f) return v.normalized();
  }
}

}  // namespace tw
