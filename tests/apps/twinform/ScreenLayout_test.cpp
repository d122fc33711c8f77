// The shipped screens in a real window under a virtual display: the app menu
// and a play scene's HUD are drawn where their layout puts them, in a
// landscape and a portrait window. A layout that piles elements at the
// screen's centre, or lets a canvas overflow a narrow screen, fails here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include "support/window/Pixels.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

bool orange(Rgb c) {
  return c.r > 180 && c.r > c.g + 40 && c.g > c.b + 40;
}
bool dark(Rgb c) {
  return c.r + c.g + c.b < 120;
}

class ScreenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
    dir_ = makeTempDir();
    std::ofstream(dir_ + "/script.txt") << "at 1\nquit\n";
  }
  // The scene drawn in a window of that size, half a second in (or, with a
  // script of its own, at the script's end).
  std::shared_ptr<Texture> shot(const std::string& scene, const std::string& window,
                                const std::string& script = "") {
    std::string name = scene + "-" + window + (script.empty() ? "" : "-scripted");
    std::string png = dir_ + "/" + name + ".png";
    std::string file = dir_ + "/script.txt";
    if (!script.empty()) {
      file = dir_ + "/" + name + ".txt";
      std::ofstream(file) << script;
    }
    std::string cmd = "DISPLAY=" + display_.name() + " " TWINFORM_APP_BIN " --data-dir " + dir_ +
                      "/data-" + name + " --scene " + scene + " --script " + file +
                      " --frame-dt 0.05 --quality high --volume 0 --window " + window + " --screenshot-at " +
                      (script.empty() ? "0.5 " : "1000 ") + png + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(png, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string err;
    auto t = Texture::decode(png, s.str(), err);
    EXPECT_NE(t, nullptr) << png << ": " << err;
    return t;
  }

  VirtualDisplay display_{"1600x1600x24"};
  std::string dir_;
};

TEST_F(ScreenLayoutTest, TheAppMenusLaunchButtonsStandApartInBothOrientations) {
  struct Case {
    const char* window;
    int w, h;
  };
  for (Case c : {Case{"1280x720", 1280, 720}, Case{"720x1280", 720, 1280}}) {
    SCOPED_TRACE(c.window);
    auto t = shot("AppMenu", c.window);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width(), c.w);
    // The 320-wide cards stand 180 units either side of the centre; both
    // orientations draw at scale 1. Game one's face is orange; game two,
    // not downloaded yet, shows its grey download face.
    int y = c.h / 2 + 60;
    EXPECT_TRUE(orange(at(*t, c.w / 2 - 300, y))) << "game one's card left of the centre";
    Rgb two = at(*t, c.w / 2 + 300, y);
    EXPECT_FALSE(dark(two)) << "game two's card right of the centre";
    EXPECT_FALSE(orange(two));
    EXPECT_GE(two.b, two.r) << "its download face";
    EXPECT_TRUE(dark(at(*t, c.w / 2, y))) << "the background between them";
    EXPECT_TRUE(dark(at(*t, c.w / 2 - 180, c.h / 2 + 200))) << "below the cards";
    // The title in the band across the top, in the shell's gold.
    int gold = 0;
    for (int x = c.w / 2 - 200; x < c.w / 2 + 200; x += 2) {
      Rgb p = at(*t, x, 75);
      gold += p.r > 200 && p.g > 140 && p.b < 100;
    }
    EXPECT_GT(gold, 20) << "title";
  }
}

TEST_F(ScreenLayoutTest, TheHudHangsOnTheScreensCorners) {
  auto t = shot("QEN_GamePlay", "1280x720");
  ASSERT_NE(t, nullptr);
  // Health bar at the top left, 24 units in, full and green.
  Rgb health = at(*t, 40, 32);
  EXPECT_GT(health.g, health.r + 60) << "health bar";
  EXPECT_GT(health.g, health.b + 60);
  // The clock's bar under it in gold.
  Rgb clock = at(*t, 100, 78);
  EXPECT_GT(clock.r, 200);
  EXPECT_LT(clock.b, 120) << "clock bar";
  // The round fire button in the lower right corner, red (its face left of
  // the icon); the missile beside it.
  Rgb fire = at(*t, 1110, 600);
  EXPECT_GT(fire.r, fire.g + 80) << "fire";
  EXPECT_GT(fire.r, fire.b + 80);
  Rgb beside = at(*t, 1064, 650);
  EXPECT_FALSE(beside.r > beside.g + 80 && beside.r > beside.b + 80) << "between fire and missile";
  // The player's stick at the lower left: its light knob 190 units in from
  // both edges, in its fainter ring; the melee buttons by the right thumb.
  Rgb knob = at(*t, 150, 720 - 160), ring = at(*t, 126, 720 - 126);
  EXPECT_GT(knob.r + knob.g + knob.b, 450) << "stick";
  EXPECT_NEAR(knob.r, knob.b, 40);
  EXPECT_GT(knob.r + knob.g + knob.b, ring.r + ring.g + ring.b + 100) << "knob over its ring";
  EXPECT_TRUE(orange(at(*t, 1021, 720 - 261))) << "kick in game one's colour";
  // The pause button at the top right, grey.
  Rgb pause = at(*t, 1180, 30);
  EXPECT_NEAR(pause.r, pause.g, 30) << "pause";
  EXPECT_GT(pause.b, 80);
}

// The window's minimap belongs to play: a dialog's dimming lies over it as
// over the rest of the screen.
TEST_F(ScreenLayoutTest, TheDimmingBehindADialogCoversTheMinimap) {
  auto play = shot("QEN_GamePlay", "1280x720");
  auto dialog = shot("QEN_GamePlay", "1280x720",
                     "at 0.3\nmoveto PlayerRig/Player MissionStartPoints/MissionStart0\n"
                     "until active Canvas/MissionDialog 10\nwait 0.5\nquit\n");
  ASSERT_NE(play, nullptr);
  ASSERT_NE(dialog, nullptr);
  // The minimap's square at the right, under the coins (200 units at 24 in
  // from the right and 190 down): its mean brightness.
  auto brightness = [](const Texture& t) {
    double sum = 0;
    int n = 0;
    for (int x = 1060; x < 1250; x += 3)
      for (int y = 195; y < 385; y += 3, ++n) {
        Rgb p = at(t, x, y);
        sum += p.r + p.g + p.b;
      }
    return sum / n;
  };
  EXPECT_LT(brightness(*dialog), brightness(*play) * 0.6) << "the map shows through the dimming";
  // The dialog itself is there, its card in the middle of the screen.
  Rgb card = at(*dialog, 640, 250);
  EXPECT_GT(card.r, card.b) << "game one's card";
}

TEST_F(ScreenLayoutTest, APortraitHudKeepsItsBarsCoinsAndButtonsApart) {
  for (const char* window : {"720x1280", "720x1560"}) {
    SCOPED_TRACE(window);
    auto t = shot("QEN_GamePlay", window);
    ASSERT_NE(t, nullptr);
    const int h = t->height();
    // The health bar, and the clock's bar under it, at the top left.
    Rgb health = at(*t, 40, 32), clock = at(*t, 100, 78);
    EXPECT_GT(health.g, health.r + 60) << "health bar";
    EXPECT_GT(clock.r, 200) << "clock bar";
    EXPECT_LT(clock.b, 120);
    EXPECT_FALSE(clock.g > clock.r + 60) << "the health bar does not reach down over the clock";
    // The coins in gold between the offers and the pause button.
    int gold = 0;
    for (int x = 540; x < 604; ++x)
      for (int y = 30; y < 70; ++y) {
        Rgb p = at(*t, x, y);
        gold += p.r > 200 && p.g > 150 && p.b < 110;
      }
    EXPECT_GT(gold, 20) << "the coin count";
    // Stomp stands right of the stick's ring, not over it.
    EXPECT_TRUE(orange(at(*t, 334, h - 231))) << "stomp";
    Rgb knob = at(*t, 150, h - 160);
    EXPECT_GT(knob.r + knob.g + knob.b, 450) << "stick";
    EXPECT_FALSE(orange(at(*t, 300, h - 231))) << "the ring's edge, no button on it";
  }
}

}  // namespace
}  // namespace tw::test
