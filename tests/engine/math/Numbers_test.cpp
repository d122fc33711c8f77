// Interpolation, wrapping, rounding and the seeded generator.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"

namespace tw {
namespace {

// Feeds tables of inputs with known answers to the scalar helpers, and checks the seeded generator
// by drawing many values and testing their bounds, coverage and repeatability. The rows use values
// at and past the edges, such as t outside [0, 1], exact halves, negative numbers and whole
// multiples of the length. The generator tests use fixed seeds, so a failure comes back on the
// next run.
struct Abt {
  float a, b, t, expected;
};

TEST(Lerp, ClampsT) {
  for (Abt c : {Abt{0, 10, 0.5f, 5}, Abt{0, 10, -1, 0}, Abt{0, 10, 2, 10}, Abt{10, 0, 0.25f, 7.5f},
                Abt{-5, 5, 1, 5}}) {
    EXPECT_FLOAT_EQ(mathf::lerp(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
    // The scalar, vector and colour versions share one table, so they must clamp alike: 10 to 0 at
    // 0.25 gives 7.5 in each.
    Vec3 v = Vec3::lerp({c.a, 0, c.a}, {c.b, 0, c.b}, c.t);
    EXPECT_FLOAT_EQ(v.x, c.expected);
    EXPECT_FLOAT_EQ(v.z, c.expected);
    EXPECT_FLOAT_EQ(Color::lerp({c.a, 0, 0, 1}, {c.b, 0, 0, 1}, c.t).r, c.expected);
  }
}

TEST(LerpAngle, TakesTheShortWayAndDoesNotWrapTheResult) {
  // The difference is wrapped to the short way before scaling. From 350 to 10 it is -340, wrapped
  // to +20, so half way is 360, not 0. An exact half turn goes the positive way, and 720 to 0 is
  // no turn at all, so 720 stays.
  for (Abt c : {Abt{0, 90, 0.5f, 45}, Abt{350, 10, 0.5f, 360}, Abt{10, 350, 0.5f, 0},
                Abt{0, 270, 1, -90}, Abt{0, 180, 1, 180}, Abt{0, 190, 1, -170}, Abt{720, 0, 1, 720},
                Abt{0, 90, 3, 90}, Abt{0, 90, -1, 0}, Abt{-30, 30, 0.5f, 0}}) {
    EXPECT_FLOAT_EQ(mathf::lerpAngle(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
  }
}

TEST(Repeat, WrapsIntoZeroToLength) {
  struct Case {
    float t, length, expected;
  };
  // Negative input wraps upward, -10 to 350, where fmod would keep the sign. Whole multiples of
  // the length give 0.
  for (Case c : {Case{370, 360, 10}, Case{-10, 360, 350}, Case{360, 360, 0}, Case{0, 360, 0},
                 Case{-360, 360, 0}, Case{5.5f, 2, 1.5f}, Case{-0.5f, 2, 1.5f}}) {
    float r = mathf::repeat(c.t, c.length);
    EXPECT_FLOAT_EQ(r, c.expected) << c.t << " " << c.length;
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, c.length);
  }
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    float v;
    int rounded, floored;
  };
  // Halves are exact in a float, so these are true ties: -10.5 rounds to -10 but -11.5 to -12.
  // Floor goes down instead, so -0.2 rounds to 0 and floors to -1.
  for (Case c : {Case{10.5f, 10, 10}, Case{11.5f, 12, 11}, Case{-10.5f, -10, -11}, Case{-11.5f, -12, -12},
                 Case{0.5f, 0, 0}, Case{1.5f, 2, 1}, Case{2.4f, 2, 2}, Case{2.6f, 3, 2},
                 Case{-0.2f, 0, -1}, Case{-2.6f, -3, -3}}) {
    EXPECT_EQ(mathf::roundToInt(c.v), c.rounded) << c.v;
    EXPECT_EQ(mathf::roundHalfEven(c.v), c.rounded) << c.v;
    EXPECT_EQ(mathf::floorToInt(c.v), c.floored) << c.v;
  }
}

TEST(ClockCompare, DifferencesBelowAMicrosecondCountAsEqual) {
  EXPECT_TRUE(mathf::clockReached(0.02, 0.02));
  // As a double, 0.02f lies about 4.5e-10 below 0.02, and 0.1 + 0.2 lands just above 0.3; neither
  // gap may delay or advance a timer.
  EXPECT_TRUE(mathf::clockReached(0.02, static_cast<double>(0.02f)));
  EXPECT_TRUE(mathf::clockReached(0.1 + 0.2, 0.3));
  EXPECT_TRUE(mathf::clockReached(1.0, 1.0 + 0.9e-6));
  EXPECT_FALSE(mathf::clockReached(1.0, 1.0 + 1.1e-6));
}

TEST(Random, WholeNumberRangeExcludesMax) {
  Random r(7);
  struct Range {
    int min, max;
  };
  for (Range c : {Range{0, 2}, Range{-3, 3}, Range{5, 6}, Range{0, 10}}) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int v = r.range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      seen.insert(v);
    }
    // For {-3, 3} this asks for the six values -3 to 2, so a generator that skips an end fails
    // although its draws stay in bounds.
    EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << "every value in range comes up";
  }
  // An empty range gives back its minimum.
  EXPECT_EQ(r.range(4, 4), 4);
}

TEST(Random, FloatRangeAndUnitShapes) {
  Random r(11);
  for (int i = 0; i < 5000; ++i) {
    float f = r.range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    // Unlike the whole-number overload, the float one may return its maximum.
    ASSERT_LE(f, 3.0f);
    float v = r.value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    ASSERT_LE(r.insideUnitCircle().length(), 1.0f + 1e-6f);
    ASSERT_LE(r.insideUnitSphere().length(), 1.0f + 1e-6f);
    ASSERT_NEAR(r.onUnitSphere().length(), 1.0f, 1e-5f);
  }
}

TEST(Random, SameSeedRepeatsAndOtherSeedsDiffer) {
  // Each round mixes four kinds of draw, so one that used up a varying amount of state between
  // runs would shift the values after it.
  auto draw = [](uint64_t seed) {
    Random r(seed);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(static_cast<float>(r.range(0, 1000)));
      out.push_back(r.value());
      Vec2 c = r.insideUnitCircle();
      out.push_back(c.x);
      out.push_back(c.y);
    }
    return out;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));
  Random a(5);
  // This draw moves the state on first, so reseeding has to replace it fully to match a fresh
  // generator.
  a.range(0, 10);
  a.reseed(42);
  Random b(42);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.next(), b.next());
}

}  // namespace
}  // namespace tw
