// The games' looks in a real window under a virtual display: the look check
// scene (written by tools/content/dress.py from the dressed templates) shows
// every player form and every target kind on its own against a magenta sky,
// and each must cover the screen point the dressing pass computed for it. A
// model that is missing, misplaced or drawn with a broken material leaves
// that point in the sky's colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

// Pixels near (x, y) that are plainly not the magenta sky.
int coveredAround(const Texture& t, int x, int y) {
  int n = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      uint32_t p = t.pixel(x + dx, y + dy);
      int r = static_cast<int>(p >> 24), g = static_cast<int>((p >> 16) & 255),
          b = static_cast<int>((p >> 8) & 255);
      if (std::abs(r - 255) + g + std::abs(b - 255) > 90) ++n;
    }
  return n;
}

TEST(LookShotsTest, EveryFormAndTargetKindIsDrawnWhereItStands) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  std::string dir = makeTempDir();
  std::ofstream(dir + "/script.txt") << "at 1\nquit\n";
  std::string png = dir + "/look.png";
  std::string cmd = "DISPLAY=" + display.name() + " " TWINFORM_APP_BIN " --data-dir " + dir +
                    "/data --content " TWINFORM_TEST_DATA "/look --script " + dir +
                    "/script.txt --frame-dt 0.05 --window 1280x720 --screenshot-at 0.3 " + png +
                    " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::ifstream in(png, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string err;
  auto shot = Texture::decode("look.png", bytes.str(), err);
  ASSERT_NE(shot, nullptr) << err;
  ASSERT_EQ(shot->width(), 1280);
  ASSERT_EQ(shot->height(), 720);
  EXPECT_EQ(coveredAround(*shot, 640, 40), 0) << "the sky above the models";

  std::ifstream pin(TWINFORM_TEST_DATA "/look/points.json");
  auto points = nlohmann::json::parse(pin, nullptr, false);
  ASSERT_TRUE(points.is_object() && points["points"].size() >= 10);
  for (const auto& p : points["points"]) {
    int x = p["at"][0].get<int>(), y = p["at"][1].get<int>();
    EXPECT_GE(coveredAround(*shot, x, y), 20)
        << p["name"].get<std::string>() << " at (" << x << ", " << y << ")";
  }
}

}  // namespace
}  // namespace tw::test
