// Axes, Euler angles and look rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Quat.h"
#include "support/Rotations.h"

namespace tw {
namespace {

using test::expectNear;
using test::expectSameRotation;

struct Turn {
  Vec3 euler;
  Vec3 input;
  Vec3 expected;
  const char* what;
};

// Where a direction goes under an Euler rotation: the axis conventions.
class EulerDirection : public ::testing::TestWithParam<Turn> {};

TEST_P(EulerDirection, TurnsAsTheAxesSay) {
  const Turn& t = GetParam();
  expectNear(Quat::euler(t.euler) * t.input, t.expected);
}

// The single-axis rows fix the sign of each turn and the last two fix the order. In the last,
// pitch takes up to forward and yaw takes forward to right; yaw first would leave up alone, and
// the result would be forward.
INSTANTIATE_TEST_SUITE_P(
    Axes, EulerDirection,
    ::testing::Values(Turn{{0, 90, 0}, {0, 0, 1}, {1, 0, 0}, "yaw +90 turns forward into right"},
                      Turn{{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}, "yaw -90 turns forward into left"},
                      Turn{{90, 0, 0}, {0, 0, 1}, {0, -1, 0}, "pitch +90 points the nose down"},
                      Turn{{30, 0, 0}, {0, 0, 1}, {0, -0.5f, 0.8660254f}, "pitch +30 tilts down"},
                      Turn{{0, 0, 90}, {1, 0, 0}, {0, 1, 0}, "roll +90 lifts right to up"},
                      Turn{{0, 0, 90}, {0, 0, 1}, {0, 0, 1}, "roll keeps forward"},
                      // z first (right -> up), then x (up -> forward), then y (forward -> right).
                      Turn{{90, 90, 90}, {1, 0, 0}, {1, 0, 0}, "roll, then pitch, then yaw"},
                      Turn{{90, 90, 0}, {0, 1, 0}, {1, 0, 0}, "pitch then yaw moves up to right"}));

TEST(Euler, ComposesAboutWorldAxesZThenXThenY) {
  const Vec3 cases[] = {{10, 20, 30}, {-40, 170, 5}, {80, -30, 200}, {0, 0, 0}, {359, 1, 181}};
  for (Vec3 e : cases) {
    // The rightmost factor acts first, so this product rolls, then pitches, then yaws.
    Quat expected = Quat::angleAxis(e.y, Vec3::up()) * Quat::angleAxis(e.x, Vec3::right()) *
                    Quat::angleAxis(e.z, Vec3::forward());
    expectSameRotation(Quat::euler(e), expected);
  }
}

struct ReadBack {
  Vec3 set;
  Vec3 read;
};

class EulerReadBack : public ::testing::TestWithParam<ReadBack> {};

// Read-backs lie in [0, 360), exact to 1e-4 degrees, with the pitch in [0, 90] or [270, 360).
TEST_P(EulerReadBack, ReadsTheCanonicalAngles) {
  const ReadBack& c = GetParam();
  Vec3 got = Quat::euler(c.set).eulerAngles();
  // Equality is exact, so 49.99999 read back for 50 fails.
  EXPECT_EQ(got.x, c.read.x) << "pitch";
  EXPECT_EQ(got.y, c.read.y) << "yaw";
  EXPECT_EQ(got.z, c.read.z) << "roll";
}

INSTANTIATE_TEST_SUITE_P(
    Angles, EulerReadBack,
    ::testing::Values(ReadBack{{50, 0, 0}, {50, 0, 0}}, ReadBack{{0, 0, 0}, {0, 0, 0}},
                      ReadBack{{-10, 0, 0}, {350, 0, 0}}, ReadBack{{0, -90, 0}, {0, 270, 0}},
                      ReadBack{{0, 360, 0}, {0, 0, 0}}, ReadBack{{0, 720.5f, 0}, {0, 0.5f, 0}},
                      ReadBack{{12.5f, 33.25f, 71.75f}, {12.5f, 33.25f, 71.75f}},
                      ReadBack{{89, 0, 0}, {89, 0, 0}}, ReadBack{{-89, 0, 0}, {271, 0, 0}},
                      ReadBack{{85, 200, 300}, {85, 200, 300}},
                      // A pitch beyond 90 reads as the same rotation with yaw and roll turned.
                      ReadBack{{100, 0, 0}, {80, 180, 180}}, ReadBack{{180, 0, 0}, {0, 180, 180}},
                      ReadBack{{0, 0, -0.00001f}, {0, 0, 0}},
                      ReadBack{{0, 359.99999f, 0}, {0, 0, 0}}));

TEST(Euler, ReadBackNeverGivesNegativeZero) {
  const Vec3 cases[] = {{0, 0, 0}, {0, 0, -1e-6f}, {-1e-6f, 0, 0}, {0, -1e-6f, 0}, {0, 180, 0}};
  for (Vec3 e : cases) {
    Vec3 r = Quat::euler(e).eulerAngles();
    // The sign bit is tested because -0.0 == 0.0, which the equality checks above can't tell
    // apart.
    EXPECT_FALSE(std::signbit(r.x) || std::signbit(r.y) || std::signbit(r.z))
        << e.x << " " << e.y << " " << e.z;
  }
}

TEST(Euler, ReadBackRebuildsTheSameRotation) {
  // Including gimbal lock at ±90 pitch, where roll folds into yaw.
  const Vec3 cases[] = {
      {90, 30, 40}, {-90, 30, 40}, {45, 100, 250}, {-60, -170, 10}, {89.99f, 5, 5}};
  for (Vec3 e : cases) {
    Quat q = Quat::euler(e);
    Vec3 r = q.eulerAngles();
    for (float a : {r.x, r.y, r.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    EXPECT_TRUE(r.x <= 90.0f || r.x >= 270.0f) << r.x;
    expectSameRotation(Quat::euler(r), q, 2e-4f);
  }
}

TEST(LookRotation, ForwardPointsAlongTheDirectionAndUpIsAHint) {
  struct Case {
    Vec3 forward, up;
  };
  const Case cases[] = {{{0, 0, 1}, {0, 1, 0}},     {{1, 0, 0}, {0, 1, 0}},
                        {{1, 1, 1}, {0, 1, 0}},     {{0, -1, 1}, {0, 1, 0}},
                        {{3, 0, -4}, {0, 1, 0.5f}}, {{0, 0, 1}, {1, 0, 0}}};
  for (auto& c : cases) {
    Quat q = Quat::lookRotation(c.forward, c.up);
    Vec3 f = c.forward.normalized();
    expectNear(q * Vec3::forward(), f);
    // Up lies in the plane of forward and the hint, on the hint's side.
    Vec3 up = q * Vec3::up();
    EXPECT_NEAR(Vec3::dot(up, Vec3::cross(f, c.up).normalized()), 0.0f, 1e-4f);
    EXPECT_GT(Vec3::dot(up, c.up), 0.0f);
  }
}

// A vertical direction leaves the roll open, so the checks ask for the direction and unit length.
// A NaN would fail both.
TEST(LookRotation, StraightUpOrDownStillPointsForward) {
  for (Vec3 f : {Vec3{0, 1, 0}, Vec3{0, -1, 0}}) {
    Quat q = Quat::lookRotation(f);
    expectNear(q * Vec3::forward(), f);
    EXPECT_NEAR(Quat::dot(q, q), 1.0f, 1e-5f);
  }
}

TEST(LookRotation, ZeroDirectionGivesIdentity) {
  expectSameRotation(Quat::lookRotation(Vec3{}), Quat::identity());
}

TEST(Slerp, ClampsTheBlend) {
  Quat a = Quat::euler(0, 0, 0), b = Quat::euler(0, 90, 0);
  struct Case {
    float t;
    float yaw;
  };
  for (Case c : {Case{-1, 0}, Case{0, 0}, Case{0.5f, 45}, Case{1, 90}, Case{2, 90}}) {
    expectSameRotation(Quat::slerp(a, b, c.t), Quat::euler(0, c.yaw, 0));
    // Lerp gets the raw t and slerp the clamped one, so lerp must clamp by itself. It must also
    // return unit length: the plain average at 0.5 is about 0.92 long and would miss the
    // tolerance.
    expectSameRotation(Quat::lerp(a, b, c.t), Quat::slerp(a, b, mathf::clamp01(c.t)), 2e-3f);
  }
}

}  // namespace
}  // namespace tw
