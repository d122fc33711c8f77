#include "engine/math/Quat.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace tw {
namespace {

// Rotation matrix (row-major, m[r][c]) of a unit quaternion.
struct Mat3 {
  float m[3][3];
};

Mat3 toMatrix(const Quat& q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

Quat fromMatrix(const Mat3& a) {
  const auto& m = a.m;
  float trace = m[0][0] + m[1][1] + m[2][2];
  Quat q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
    q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
  } else if (m[1][1] > m[2][2]) {
    float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
    q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
  } else {
    float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
    q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
  }
  return q.normalized();
}

float wrapDegrees(double deg) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  r = std::nearbyint(r * 1e4) / 1e4;
  if (r >= 360.0) r -= 360.0;
  return static_cast<float>(r);
}

}  // namespace

Quat Quat::angleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.normalized();
  if (n.sqrLength() == 0) return identity();
  double half = degrees * mathf::kDeg2Rad * 0.5;
  float s = static_cast<float>(std::sin(half));
  return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quat Quat::euler(Vec3 d) {
  return angleAxis(d.y, Vec3::up()) * angleAxis(d.x, Vec3::right()) *
         angleAxis(d.z, Vec3::forward());
}

Vec3 Quat::eulerAngles() const {
  // R = Ry · Rx · Rz: m[1][2] = −sin x, m[0][2] = sin y cos x, m[2][2] = cos y cos x,
  // m[1][0] = cos x sin z, m[1][1] = cos x cos z.
  Mat3 r = toMatrix(normalized());
  const auto& m = r.m;
  double sx = -m[1][2];
  sx = sx < -1 ? -1 : (sx > 1 ? 1 : sx);
  double ax = std::asin(sx);
  double ay, az;
  if (std::fabs(sx) < 0.9999995) {
    ay = std::atan2(m[0][2], m[2][2]);
    az = std::atan2(m[1][0], m[1][1]);
  } else {
    // Gimbal lock: roll folds into yaw.
    ay = std::atan2(-m[2][0], m[0][0]);
    az = 0;
  }
  constexpr double k = 180.0 / 3.14159265358979323846;
  return {wrapDegrees(ax * k), wrapDegrees(ay * k), wrapDegrees(az * k)};
}

Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-12f) return identity();
  return {x / l, y / l, z / l, w / l};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrLength() == 0) return identity();
  Vec3 r = Vec3::cross(up, f);
  if (r.sqrLength() < 1e-12f) {
    // Looking straight along the up hint: keep world right as the right axis when it can be.
    r = Vec3::projectOnPlane(Vec3::right(), f);
    if (r.sqrLength() < 1e-12f) r = Vec3::projectOnPlane(Vec3::forward(), f);
  }
  r = r.normalized();
  Vec3 u = Vec3::cross(f, r);
  Mat3 m{{{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}}};
  return fromMatrix(m);
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  float d = Vec3::dot(a, b);
  if (d > 0.999999f) return identity();
  if (d < -0.999999f) {
    Vec3 axis = Vec3::cross(Vec3::right(), a);
    if (axis.sqrLength() < 1e-6f) axis = Vec3::cross(Vec3::up(), a);
    return angleAxis(180, axis);
  }
  Vec3 c = Vec3::cross(a, b);
  return Quat{c.x, c.y, c.z, 1 + d}.normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  float c = dot(a, b);
  if (c < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    c = -c;
  }
  if (c > 0.9995f) return lerp(a, b, t);
  double th = std::acos(c);
  double s = std::sin(th);
  float wa = static_cast<float>(std::sin((1 - t) * th) / s);
  float wb = static_cast<float>(std::sin(t * th) / s);
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .normalized();
}

Quat Quat::lerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
              a.w + (b.w - a.w) * t}
      .normalized();
}

float Quat::angle(Quat a, Quat b) {
  float d = std::fabs(dot(a.normalized(), b.normalized()));
  if (d > 1) d = 1;
  return d > 0.999999f ? 0.0f : std::acos(d) * 2 * mathf::kRad2Deg;
}

Quat Quat::rotateTowards(Quat from, Quat to, float maxDegrees) {
  float a = angle(from, to);
  if (a == 0) return to;
  return slerp(from, to, std::fmin(1.0f, maxDegrees / a));
}

}  // namespace tw
