/*
 * Small value types whose arithmetic returns new vectors, while the compound operators assign that
 * result back. The geometric helpers build on dot products and lengths, and those that divide by a
 * length check it first, so a degenerate vector gives a defined result instead of NaN. Plain
 * division by a scalar has no such check.
 */
#pragma once
// 2D and 3D vectors of floats. Left-handed, Y up: right (1,0,0), up (0,1,0), forward (0,0,1).
#include <cmath>

namespace tw {

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  Vec2& operator-=(Vec2 o) { return *this = *this - o; }
  Vec2& operator*=(float s) { return *this = *this * s; }
  // Compares components exactly, without a tolerance; after arithmetic, compare a distance with a
  // limit instead.
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::sqrt(x * x + y * y); }
  // Saves the square root; compare it with a squared limit, as 0.01 for a length of 0.1.
  constexpr float sqrLength() const { return x * x + y * y; }
  Vec2 normalized() const {
    float l = length();
    // Vectors no longer than 1e-5 give zero, not a unit vector, so callers that need a direction
    // must test for it.
    return l > 1e-5f ? *this / l : Vec2{};
  }
  static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  Vec3& operator/=(float s) { return *this = *this / s; }
  constexpr bool operator==(const Vec3&) const = default;
  // Indexes other than 0 and 1 read z; there is no range check.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  Vec3 normalized() const {
    float l = length();
    return l > 1e-5f ? *this / l : Vec3{};
  }

  static constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, since swapping the arguments negates the result. With these axes up × forward
  // is right, and right × up is forward.
  static constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
  static Vec3 lerp(Vec3 a, Vec3 b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
  }
  static Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float l = d.length();
    // The first test prevents overshooting: from 0 toward 10 with a step of 3 the result is 3, but
    // from 8 it is 10. The second avoids dividing by a tiny length.
    if (l <= maxDelta || l < 1e-6f) return target;
    return current + d / l * maxDelta;
  }
  static Vec3 project(Vec3 v, Vec3 onNormal) {
    float s = dot(onNormal, onNormal);
    // Dividing by the squared length lets `onNormal` have any length: (3, 4, 0) on (0, 2, 0) gives
    // 8 / 4 = 2 and so (0, 4, 0). A zero normal gives zero, which makes `projectOnPlane` return v
    // unchanged.
    return s < 1e-12f ? Vec3{} : onNormal * (dot(v, onNormal) / s);
  }
  static Vec3 projectOnPlane(Vec3 v, Vec3 n) { return v - project(v, n); }
  // Unsigned angle between two directions in degrees.
  static float angle(Vec3 a, Vec3 b) {
    float d = std::sqrt(a.sqrLength() * b.sqrLength());
    if (d < 1e-15f) return 0;
    float c = dot(a, b) / d;
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns NaN.
    c = c < -1 ? -1 : (c > 1 ? 1 : c);
    return std::acos(c) * 57.29577951308232f;
  }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

}  // namespace tw
