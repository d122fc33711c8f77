/*
 * Free functions with no state, built on one another: the angle helpers reduce a difference with
 * `repeat` into one turn, then shift its upper half down, so that movement and interpolation take
 * the shorter way round. Angles are in degrees and are not wrapped on return.
 */
#pragma once
// Scalar helpers with the runtime's rules: clamped lerps, wrapped angles,
// rounding halves to even.
#include <cmath>

namespace tw::mathf {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float inverseLerp(float a, float b, float v) {
  return a != b ? clamp01((v - a) / (b - a)) : 0.0f;
}

// t − floor(t / L) · L, clamped to [0, L].
inline float repeat(float t, float length) {
  // For t = -30 and length = 360 the floor is -1 and the result 330. Rounding can carry the result
  // to or just past either end, hence the clamp.
  return clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float pingPong(float t, float length) {
  t = repeat(t, length * 2);
  // With length 3, t = 4 stays 4 after `repeat` over 6 and gives 3 - |4 - 3| = 2.
  return length - std::fabs(t - length);
}
// Shortest signed difference from a to b, in (−180, 180].
inline float deltaAngle(float a, float b) {
  float d = repeat(b - a, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}
inline float lerpAngle(float a, float b, float t) {
  float d = repeat(b - a, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return a + d * clamp01(t);
}
inline float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
inline float moveTowardsAngle(float current, float target, float maxDelta) {
  float d = deltaAngle(current, target);
  // Returning `target` itself, not `current + d`, ends on the caller's value even when the two lie
  // whole turns apart.
  if (-maxDelta < d && d < maxDelta) return target;
  return moveTowards(current, current + d, maxDelta);
}
inline float sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

// Halves go to the even neighbour: 10.5 → 10, 11.5 → 12, −10.5 → −10.
inline double roundHalfEven(double v) { return std::nearbyint(v); }
inline int roundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
inline int floorToInt(float v) { return static_cast<int>(std::floor(v)); }
inline int ceilToInt(float v) { return static_cast<int>(std::ceil(v)); }
inline bool approximately(float a, float b) {
  // The tolerance grows with the larger magnitude, about 0.001 near 1000. The tiny constant keeps
  // it above zero, so that two zeros pass the strict comparison.
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1e-45f * 8);
}

// Clock comparisons: differences below 1e-6 s count as equal.
inline constexpr double kClockEpsilon = 1e-6;
inline bool clockReached(double clock, double due) { return clock >= due - kClockEpsilon; }

}  // namespace tw::mathf
