// Hit and score feedback in a real window under a virtual display: two of
// the levels' soldiers (the game's own template) stand before a fixed camera
// against a magenta sky; one is wounded to 60 of its 150 and must show its
// floating bar over its head, filled from the left to 60 %, and the other is
// killed and must show its "+100" rising over it; both flash as they are hit.
// A bar that is not drawn, drawn full or at the screen's centre, or a pop-up
// that never shows leaves the probed pixels in the sky's colour; a flash the
// drawing device leaves out leaves the hit soldiers as dark as later.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include "support/window/Pixels.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The camera of the scene below: at (0, 2, -10) looking along +z, 60 degrees
// tall, on a 1280 x 720 window. Screen pixels from the top left.
struct Px {
  int x, y;
};
Px project(float x, float y, float z) {
  const float f = 360 / std::tan(30 * 3.14159265f / 180);
  const float depth = z + 10;
  return {static_cast<int>(std::lround(640 + x / depth * f)),
          static_cast<int>(std::lround(360 - (y - 2) / depth * f))};
}

const char* kScene = R"({ "objects": [
  { "name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -10], "components": [
    { "type": "Camera", "fields": { "fieldOfView": 60, "farClipPlane": 100, "clearFlags": 1,
                                    "backgroundColor": [1, 0, 1, 1] } } ] },
  { "name": "Sun", "rotation": [50, -30, 0], "components": [ { "type": "Light", "fields": { "shadows": false } } ] },
  { "name": "Sky", "components": [ { "type": "AmbientLight", "fields": { "fog": false } } ] },
  { "name": "ScorePopups", "components": [ { "type": "ScorePopups" } ] },
  { "template": "QEN_Soldier", "name": "Wounded", "position": [-2, 0, 0], "rotation": [0, 180, 0] },
  { "template": "QEN_Soldier", "name": "Killed", "position": [2, 0, 0], "rotation": [0, 180, 0] }
] })";

TEST(FeedbackShotsTest, AWoundedSoldiersBarAndAKilledOnesScoreAreDrawnOverThem) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  // The game's own templates and assets, with a scene of its own.
  fs::path dir = makeTempDir(), content = dir / "content";
  fs::create_directories(content / "scenes");
  const fs::path games = fs::path(TWINFORM_ASSETS_DIR) / "games";
  for (const char* sub : {"templates", "animation", "sounds"})
    fs::create_directory_symlink(games / sub, content / sub);
  fs::copy_file(games / "assets.json", content / "assets.json");
  std::ofstream(content / "build.json") << R"({ "scenes": ["FeedbackCheck"] })";
  std::ofstream(content / "scenes" / "FeedbackCheck.json") << kScene;
  std::ofstream(dir / "script.txt") << "at 0.3\n"
                                       "call Wounded QEN_EnemyShooter ReduceEnemyHealth 60\n"
                                       "call Killed QEN_EnemyShooter ReduceEnemyHealth 150\n"
                                       "at 1\nquit\n";
  const std::string png = (dir / "shot.png").string(), flashPng = (dir / "flash.png").string();
  std::string cmd = "DISPLAY=" + display.name() + " " TWINFORM_APP_BIN " --data-dir " +
                    (dir / "data").string() + " --content " + content.string() + " --script " +
                    (dir / "script.txt").string() +
                    " --frame-dt 0.05 --quality high --window 1280x720 --screenshot-at 0.6 " + png +
                    " --screenshot-at 0.3 " + flashPng + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  auto load = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string err;
    auto t = Texture::decode(file, bytes.str(), err);
    EXPECT_NE(t, nullptr) << err;
    EXPECT_TRUE(!t || (t->width() == 1280 && t->height() == 720));
    return t;
  };
  auto shot = load(png), flash = load(flashPng);
  ASSERT_TRUE(shot && flash);

  // The bar: 1.2 units wide at 10 units' depth, centred 2.3 over the feet.
  const Px bar = project(-2, 2.3f, 0);
  const int half =
      static_cast<int>(std::lround(0.6f * 360 / std::tan(30 * 3.14159265f / 180) / 10));
  Rgb filled = at(*shot, bar.x - half * 2 / 5, bar.y);  // 30 % along
  Rgb empty = at(*shot, bar.x + half * 3 / 5, bar.y);   // 80 % along
  EXPECT_TRUE(filled.g > 150 && filled.b < 110)
      << "fill at 30 %: " << filled.r << "," << filled.g << "," << filled.b;
  EXPECT_TRUE(empty.g < 60 && empty.r < 140 && empty.b < 140)
      << "the dark rest at 80 %: " << empty.r << "," << empty.g << "," << empty.b;
  Rgb above = at(*shot, bar.x, bar.y - 25);
  EXPECT_TRUE(above.r > 230 && above.g < 40 && above.b > 230) << "sky over the bar";
  Rgb killedsBar = at(*shot, project(2, 2.3f, 0).x, project(2, 2.3f, 0).y);
  EXPECT_FALSE(killedsBar.g > 150 && killedsBar.b < 110) << "no bar over the dead soldier";

  // The pop-up: 0.3 s after the kill, 1.2 units a second up from 2.6 over the feet.
  auto yellowNear = [&](Px c) {
    int n = 0;
    for (int y = c.y - 30; y <= c.y + 30; ++y)
      for (int x = c.x - 90; x <= c.x + 90; ++x) {
        Rgb p = at(*shot, x, y);
        n += p.r > 200 && p.g > 160 && p.b < 110;
      }
    return n;
  };
  EXPECT_GT(yellowNear(project(2, 2.6f + 1.2f * 0.3f, 0)), 60) << "+100 over the killed soldier";
  EXPECT_EQ(yellowNear(project(-2, 2.6f + 1.2f * 0.3f, 0)), 0) << "a wound pays nothing";

  // The wounded soldier's chest, in the frame of the hit and 0.3 s later.
  const Px chest = project(-2, 1.2f, 0);
  auto bright = [&](const Texture& t) {
    Rgb p = at(t, chest.x, chest.y);
    return p.r + p.g + p.b;
  };
  EXPECT_GT(bright(*flash), bright(*shot) + 150) << "the hit flashes";
}

}  // namespace
}  // namespace tw::test
