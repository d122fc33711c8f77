// The games' looks in a real window under a virtual display. The look check
// scene (look_check.py beside this test, which the scene generator runs on
// the dressed templates) shows every player form and every target kind on its
// own against a magenta sky, and each must cover the screen point the
// dressing pass computed for it: a
// model that is missing, misplaced or drawn with a broken material leaves
// that point in the sky's colour. The wreck scene holds a mission car as the
// levels have it, wrecked by the script: its whole look must turn to the
// wrecked material. And the gun selection of each game must show the model
// of each gun it browses to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include "support/window/Pixels.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

int distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels near (x, y) plainly not of the sky's colour.
int coveredAround(const Texture& t, int x, int y, Rgb sky = {255, 0, 255}) {
  int n = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) n += distance(at(t, x + dx, y + dy), sky) > 90;
  return n;
}

nlohmann::json points() {
  std::ifstream in(TWINFORM_TEST_DATA "/look/points.json");
  return nlohmann::json::parse(in, nullptr, false);
}

class LookShotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
    dir_ = makeTempDir();
  }

  // Runs the app on `args` with `script`, a screenshot at each time; the
  // shots in that order (a failed one as null).
  std::vector<std::shared_ptr<Texture>> shots(const std::string& args, const std::string& script,
                                              const std::vector<double>& times) {
    std::ofstream(dir_ + "/script.txt") << script;
    std::string cmd = "DISPLAY=" + display_.name() + " " TWINFORM_APP_BIN " --data-dir " + dir_ +
                      "/data " + args + " --script " + dir_ +
                      "/script.txt --frame-dt 0.05 --quality high --window 1280x720 --volume 0";
    for (size_t i = 0; i < times.size(); ++i)
      cmd += " --screenshot-at " + std::to_string(times[i]) + " " + png(i);
    cmd += " >" + dir_ + "/app.log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::ifstream log(dir_ + "/app.log");
      std::ostringstream text;
      text << log.rdbuf();
      std::string tail = text.str();
      ADD_FAILURE() << cmd << "\n" << tail.substr(tail.size() > 3000 ? tail.size() - 3000 : 0);
    }
    std::vector<std::shared_ptr<Texture>> out;
    for (size_t i = 0; i < times.size(); ++i) {
      std::ifstream in(png(i), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      std::string err;
      auto t = Texture::decode("shot.png", bytes.str(), err);
      EXPECT_NE(t, nullptr) << png(i) << ": " << err;
      if (t) {
        EXPECT_EQ(t->width(), 1280);
        EXPECT_EQ(t->height(), 720);
      }
      out.push_back(t);
    }
    return out;
  }
  std::string png(size_t i) const { return dir_ + "/shot" + std::to_string(i) + ".png"; }

  VirtualDisplay display_;
  std::string dir_;
};

TEST_F(LookShotsTest, EveryFormAndTargetKindIsDrawnWhereItStands) {
  auto s = shots("--content " TWINFORM_TEST_DATA "/look", "at 1\nquit\n", {0.3});
  ASSERT_NE(s[0], nullptr);
  const Texture& shot = *s[0];
  EXPECT_EQ(coveredAround(shot, 640, 40), 0) << "the sky above the models";
  auto p = points();
  ASSERT_TRUE(p.is_object() && p["points"].size() >= 10);
  for (const auto& pt : p["points"]) {
    int x = pt["at"][0].get<int>(), y = pt["at"][1].get<int>();
    EXPECT_GE(coveredAround(shot, x, y), 20)
        << pt["name"].get<std::string>() << " at (" << x << ", " << y << ")";
  }
}

// The car's game component wrecks it in the window: its paint, glass and
// lamps (the look's parts as well as the pieces it falls apart into) all
// take the dark wrecked material, and the car is still drawn where it stood.
TEST_F(LookShotsTest, AWreckedCarIsWreckedAllOver) {
  auto s =
      shots("--content " TWINFORM_TEST_DATA "/look --scene LookWreck",
            "at 0.5\ncall Wreck/MissionCar/Body QEN_CarDamage ReduceCarHealth 100\nat 1\nquit\n",
            {0.4, 0.7});
  ASSERT_TRUE(s[0] && s[1]);
  auto p = points();
  ASSERT_TRUE(p.is_object() && p["wreck"].size() >= 3);
  for (const auto& pt : p["wreck"]) {
    SCOPED_TRACE(pt["name"].get<std::string>());
    int x = pt["at"][0].get<int>(), y = pt["at"][1].get<int>();
    EXPECT_GE(coveredAround(*s[0], x, y), 40) << "the car before";
    EXPECT_GE(coveredAround(*s[1], x, y), 40) << "the wreck where the car stood";
    Rgb before = at(*s[0], x, y), after = at(*s[1], x, y);
    EXPECT_LT(after.r + after.g + after.b, 180) << "dark once wrecked";
    EXPECT_GT(distance(before, after), 100) << "painted, glazed or lit before";
  }
}

// Each game's gun selection shows the model of the gun on show, on the
// stage in the middle of the screen, and each gun looks different.
TEST_F(LookShotsTest, GunSelectionShowsEachGunsModel) {
  auto p = points();
  ASSERT_TRUE(p.is_object() && p.contains("guns"));
  int x = p["guns"]["at"][0].get<int>(), y = p["guns"]["at"][1].get<int>();
  for (const char* game : {"QEN_", "ZYR_"}) {
    SCOPED_TRACE(game);
    const auto& c = p["guns"]["sky"][game];
    Rgb sky{static_cast<int>(c[0].get<float>() * 255 + 0.5f),
            static_cast<int>(c[1].get<float>() * 255 + 0.5f),
            static_cast<int>(c[2].get<float>() * 255 + 0.5f)};
    auto s =
        shots(std::string("--scene ") + game + "GunSelection",
              "at 1\nclick Canvas/Right\nat 2\nclick Canvas/Right\nat 3\nquit\n", {0.9, 1.9, 2.9});
    ASSERT_TRUE(s[0] && s[1] && s[2]);
    EXPECT_EQ(coveredAround(*s[0], 200, y, sky), 0) << "the stage's sky beside the gun";
    for (int i = 0; i < 3; ++i)
      EXPECT_GE(coveredAround(*s[i], x, y, sky), 40) << "gun " << i + 1 << " on the stage";
    // Each model differs from the others over much of the stage.
    for (int i = 0; i < 3; ++i) {
      const Texture &a = *s[i], &b = *s[(i + 1) % 3];
      int differ = 0;
      for (int dy = -150; dy <= 150; dy += 3)
        for (int dx = -260; dx <= 260; dx += 3)
          differ += distance(at(a, x + dx, y + dy), at(b, x + dx, y + dy)) > 60;
      EXPECT_GT(differ, 400) << "guns " << i + 1 << " and " << (i + 1) % 3 + 1;
    }
  }
}

}  // namespace
}  // namespace tw::test
