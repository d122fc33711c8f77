#pragma once
// 4 × 4 float matrices, column-major (m[column * 4 + row]), acting on column
// vectors: p' = M · p. The layout is the one OpenGL takes without transposing.
#include <cmath>

#include "engine/math/Quat.h"
#include "engine/math/Vector.h"

namespace tw {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static constexpr Mat4 identity() { return {}; }

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  // Scale, then rotation, then translation.
  static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
    Vec3 x = q * Vec3{s.x, 0, 0};
    Vec3 y = q * Vec3{0, s.y, 0};
    Vec3 z = q * Vec3{0, 0, s.z};
    Mat4 r;
    r.m[0] = x.x, r.m[1] = x.y, r.m[2] = x.z, r.m[3] = 0;
    r.m[4] = y.x, r.m[5] = y.y, r.m[6] = y.z, r.m[7] = 0;
    r.m[8] = z.x, r.m[9] = z.y, r.m[10] = z.z, r.m[11] = 0;
    r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z, r.m[15] = 1;
    return r;
  }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }

  Vec3 transformPoint(Vec3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  Vec3 transformVector(Vec3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
  }

  // The inverse of a rotation and translation with any scale (an affine
  // matrix whose last row is 0 0 0 1); identity for a singular one.
  Mat4 affineInverse() const {
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-20f) return {};
    float inv = 1 / det;
    Mat4 r;
    r.m[0] = A * inv;
    r.m[1] = B * inv;
    r.m[2] = C * inv;
    r.m[4] = -(b * i - c * h) * inv;
    r.m[5] = (a * i - c * g) * inv;
    r.m[6] = -(a * h - b * g) * inv;
    r.m[8] = (b * f - c * e) * inv;
    r.m[9] = -(a * f - c * d) * inv;
    r.m[10] = (a * e - b * d) * inv;
    r.m[3] = r.m[7] = r.m[11] = 0;
    Vec3 t{m[12], m[13], m[14]};
    Vec3 it = r.transformVector(t);
    r.m[12] = -it.x, r.m[13] = -it.y, r.m[14] = -it.z, r.m[15] = 1;
    return r;
  }

  // Camera space is left-handed (looking along +z, y up); clip space is
  // OpenGL's, depth −1 at the near plane and +1 at the far one.
  static Mat4 perspective(float fovYDegrees, float aspect, float nearZ, float farZ) {
    float f = 1.0f / std::tan(fovYDegrees * 0.5f * 3.14159265358979f / 180.0f);
    Mat4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (farZ + nearZ) / (farZ - nearZ);
    r.m[11] = 1;
    r.m[14] = -2 * farZ * nearZ / (farZ - nearZ);
    r.m[15] = 0;
    return r;
  }
  // `halfHeight` and `halfWidth` in world units around the view axis.
  static Mat4 orthographic(float halfWidth, float halfHeight, float nearZ, float farZ) {
    Mat4 r;
    r.m[0] = 1 / halfWidth;
    r.m[5] = 1 / halfHeight;
    r.m[10] = 2 / (farZ - nearZ);
    r.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return r;
  }
};

}  // namespace tw
