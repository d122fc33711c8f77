// The drawing quality that fits the device: it steps down while the scene's
// frames miss the budget, settles once they hold it, ignores frames without
// a scene, and starts at the cheapest level on a software rasteriser.
#include <gtest/gtest.h>

#include "engine/render/AutoQuality.h"

namespace tw {
namespace {

constexpr double kBudget = 1.0 / 60;

// Feeds `seconds` of frames of `each` seconds.
int feed(AutoQuality& q, double seconds, double each, bool scene = true) {
  int changes = 0;
  for (double t = 0; t < seconds; t += each) changes += q.frame(each, scene) ? 1 : 0;
  return changes;
}

TEST(AutoQuality, NamesSoftwareRasterisers) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"Adreno (TM) 640", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoQuality::isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

TEST(AutoQuality, AFastDeviceKeepsTheBestLevelAndSettles) {
  AutoQuality q("Adreno (TM) 640", kBudget);
  EXPECT_EQ(q.levelIndex(), 0);
  EXPECT_EQ(feed(q, 10, 0.0167), 0);  // vsync at 60
  EXPECT_TRUE(q.settled());
  EXPECT_EQ(q.quality(), AutoQuality::level(0));
  // A slow patch later (a load, another app) changes nothing once settled.
  EXPECT_EQ(feed(q, 5, 0.05), 0);
  EXPECT_EQ(q.levelIndex(), 0);
}

TEST(AutoQuality, ASlowDeviceStepsDownUntilTheFrameFits) {
  AutoQuality q("Mesa Intel(R) HD Graphics", kBudget);
  // Each level is cheaper; the frame fits from the third level on.
  const double frameAt[AutoQuality::kLevels] = {0.040, 0.025, 0.016, 0.012, 0.010};
  int steps = 0;
  for (int i = 0; i < 5000 && !q.settled(); ++i)
    if (q.frame(frameAt[q.levelIndex()], true)) ++steps;
  EXPECT_TRUE(q.settled());
  EXPECT_EQ(q.levelIndex(), 2);
  EXPECT_EQ(steps, 2) << "one level at a time";
  // Each step gives up something: multisampling first, then the shadow map's size.
  EXPECT_EQ(AutoQuality::level(1).msaa, 0);
  EXPECT_LT(AutoQuality::level(2).shadowMapSize, AutoQuality::level(1).shadowMapSize);
  EXPECT_EQ(AutoQuality::level(3).shadowMapSize, 0);
  EXPECT_FALSE(AutoQuality::level(4).sky);
}

TEST(AutoQuality, FramesWithoutASceneSayNothing) {
  AutoQuality q("NVIDIA GeForce", kBudget);
  EXPECT_EQ(feed(q, 10, 0.1, false), 0);  // a slow menu
  EXPECT_EQ(q.levelIndex(), 0);
  EXPECT_FALSE(q.settled());
  EXPECT_GT(feed(q, 3, 0.05), 0);  // play that misses the budget
  EXPECT_GT(q.levelIndex(), 0);
}

TEST(AutoQuality, ASoftwareRasteriserStartsAtTheCheapestLevelAndStaysThere) {
  AutoQuality q("llvmpipe (LLVM 15.0.6, 256 bits)", kBudget);
  EXPECT_EQ(q.levelIndex(), AutoQuality::kLevels - 1);
  EXPECT_EQ(feed(q, 10, 0.03), 0);
  EXPECT_TRUE(q.settled()) << "nothing left to give up";
  EXPECT_EQ(q.levelIndex(), AutoQuality::kLevels - 1);
}

TEST(AutoQuality, TheFirstFramesAfterAChangeAreNotMeasured) {
  AutoQuality q("NVIDIA GeForce", kBudget);
  // Frames that build programs and buffers: slow, but only the first few.
  for (int i = 0; i < AutoQuality::kWarmFrames; ++i) EXPECT_FALSE(q.frame(0.5, true));
  EXPECT_EQ(feed(q, 10, 0.0167), 0);
  EXPECT_EQ(q.levelIndex(), 0);
}

TEST(AutoQuality, CommandLineNamesForceTheirLevels) {
  EXPECT_EQ(AutoQuality::named("high"), AutoQuality::level(0));
  DrawQuality low = AutoQuality::named("low");
  EXPECT_EQ(low.shadowMapSize, 0);
  EXPECT_EQ(low.msaa, 0);
  DrawQuality medium = AutoQuality::named("medium");
  EXPECT_EQ(medium.shadowMapSize, 1024);
  EXPECT_EQ(medium.msaa, 4);
}

}  // namespace
}  // namespace tw
