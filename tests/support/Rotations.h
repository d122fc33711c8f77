#pragma once
// Checks of positions, directions and rotations to a tolerance.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Quat.h"
#include "engine/math/Vector.h"

namespace tw::test {

inline void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol) << "x";
  EXPECT_NEAR(a.y, b.y, tol) << "y";
  EXPECT_NEAR(a.z, b.z, tol) << "z";
}

// Same rotation, whatever the sign of the quaternion.
inline void expectSameRotation(Quat a, Quat b, float tol = 1e-4f) {
  EXPECT_NEAR(std::fabs(Quat::dot(a, b)), 1.0f, tol)
      << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z
      << " " << b.w;
}

}  // namespace tw::test
