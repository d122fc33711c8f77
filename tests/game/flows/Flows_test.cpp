// Whole flows through the headless runner, for both games from one script:
// app start → app menu (a host reward) → game menu → play → mission → win →
// next level; and a loss with a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/SimProcess.h"

namespace {

using json = nlohmann::json;
using tw::test::SimRun;

SimRun runSim(const std::string& script, const std::string& args) {
  return tw::test::runSimScript(script, args);
}

struct Game {
  const char* prefix;  // scene and class prefix
  const char* keys;    // prefix of its stored keys
  const char* suffix;  // host message suffix
  const char* button;  // its launch button in the app menu
  const char* launch;  // what it takes after the first tap of that button
};

// Game one's bundle is the loader's and opens at the first tap; game two's
// downloads at the first tap (its loading panel shows until the bundle is
// there: frames run far faster than real time, so the wait is for the panel,
// not for a time) and opens at the next.
const Game kGames[] = {{"QEN_", "QEN_", "_1", "GameOne", ""},
                       {"ZYR_", "", "_2", "GameTwo",
                        "until active Canvas/LoadingPanel 1\nuntil inactive Canvas/LoadingPanel "
                        "120\nclick Canvas/GameTwo\n"}};

std::string fill(std::string s, const Game& g) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  };
  replace("{P}", g.prefix);
  replace("{K}", g.keys);
  replace("{S}", g.suffix);
  replace("{B}", g.button);
  replace("{L}", g.launch);
  return s;
}

const char* kWinFlow = R"(
until scene Consent 5
click Consent/Dialog/Accept
until scene AppMenu 30
until host OpenSelectlevel 1
host AndroidReceiver CustomReward Coinm1500
prefs {K}score
click Canvas/{B}
{L}until scene {P}MainMenu 10
click Canvas/PlayButton
until host OpenStartGame{S} 1
until scene {P}GamePlay 3
until host OpenstoryDailog{S} 1
click Canvas/StoryDialog/OK
click Canvas/HelpDialog/OK
prefs {K}showHelp
click Canvas/HUD/UpgradeGun
prefs {K}score
prefs {K}gunLevel
moveto PlayerRig/Player MissionStartPoints/MissionStart0
until active Canvas/MissionDialog 3
until host OpenActiveMissionDailog{S} 1
until active Canvas/MissionDialog/Buttons 10
click Canvas/MissionDialog/Buttons/StartButton
until inactive MissionStartPoints 1
get #{P}Timer {P}Timer timeLeft
destroy Objectives/Mission0/Target0
destroy Objectives/Mission0/Target1
destroy Objectives/Mission0/Target2
call #{P}GameManager {P}GameManager updateSubObjective
until active Canvas/WinDialog 8
until host OpenGameOver{S}_Win 1
get Canvas/WinDialog/LevelCash Text text
timescale
click Canvas/WinDialog/NextLevel
wait 1
scene
prefs {K}CurrentLevel
prefs UnlockLevels
quit
)";

class FlowTest : public ::testing::TestWithParam<Game> {};

TEST_P(FlowTest, StartToWinToNextLevel) {
  const Game& g = GetParam();
  SimRun r = runSim(fill(kWinFlow, g), "--scene-index 0 --frame-dt 0.02 --max-seconds 200");
  ASSERT_EQ(r.code, 0) << r.errors();
  EXPECT_EQ(r.errors(), "") << "a whole start downloads, loads and plays without an error line";
  auto prefs = r.values("prefs");
  ASSERT_EQ(prefs.size(), 6u) << r.errors();
  EXPECT_EQ(prefs[0]["value"], 1500);  // the host's reward reaches both games
  EXPECT_EQ(prefs[1]["value"], 1);     // help seen
  EXPECT_EQ(prefs[2]["value"], 300);   // one gun upgrade paid
  EXPECT_EQ(prefs[3]["value"], 1);
  EXPECT_EQ(prefs[4]["value"], 1);  // next level
  EXPECT_EQ(prefs[5]["value"], 1);  // unlocked
  auto gets = r.values("get");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0]["value"], 300);
  EXPECT_EQ(gets[1]["value"], "300");
  EXPECT_EQ(r.values("timescale").at(0)["value"], 0);
  EXPECT_EQ(r.values("scene").at(0)["value"]["name"], std::string(g.prefix) + "GamePlay");
  for (const char* text : {"OpenSelectlevel", "OpenStartGame", "OpenstoryDailog", "OpenStoryOK",
                           "OpenHelpOK", "OpenActiveMissionDailog"}) {
    std::string t = text;
    if (t != "OpenSelectlevel") t += g.suffix;
    EXPECT_TRUE(r.host(t)) << t;
  }
  EXPECT_TRUE(r.host(std::string("Open") + g.button)) << "the launch button names the game";
}

const char* kLossFlow = R"(
until scene {P}GamePlay 3
call #{P}GameManager {P}GameManager ReducePlayerHealth 250
until active Canvas/LoseDialog 5
until host OpenGameOver{S}_Lose 1
click Canvas/LoseDialog/Restart
until host OpenRestartGame{S} 1
wait 1
active PlayerRig/Player
timescale
quit
)";

TEST_P(FlowTest, DeathShowsTheLossPanelAndRestartReloads) {
  const Game& g = GetParam();
  // The play scene lives in the game's bundle: the runner loads the build's first.
  SimRun r =
      runSim(fill(kLossFlow, g), std::string("--scene ") + g.prefix + "GamePlay --frame-dt 0.02");
  ASSERT_EQ(r.code, 0) << r.errors();
  EXPECT_EQ(r.errors(), "");
  auto active = r.values("active");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["value"], true);
  EXPECT_EQ(r.values("timescale").at(0)["value"], 1);
}

TEST_P(FlowTest, TheListOfScenesHasTheShellsBuildListThenTheGamesBundles) {
  const Game& g = GetParam();
  SimRun r = runSim("", "--list-scenes");
  ASSERT_EQ(r.code, 0) << r.errors();
  auto v = r.values("scenes");
  ASSERT_EQ(v.size(), 1u);
  const json& list = v[0]["value"];
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], (json{{"name", "Consent"}, {"index", 0}}));
  EXPECT_EQ(list[1], (json{{"name", "Loader"}, {"index", 1}}));
  EXPECT_EQ(list[2], (json{{"name", "AppMenu"}, {"index", 2}}));
  const std::string bundle = std::string(g.prefix) == "QEN_" ? "Qenmara" : "Zyrvane";
  for (const char* scene :
       {"MainMenu", "GamePlay", "FreeKillMode", "GunSelection", "Story", "Intro"}) {
    json want = {{"name", std::string(g.prefix) + scene}, {"index", nullptr}, {"bundle", bundle}};
    EXPECT_NE(std::find(list.begin(), list.end(), want), list.end()) << want.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(BothGames, FlowTest, ::testing::ValuesIn(kGames), [](const auto& info) {
  return std::string(info.param.prefix).substr(0, 3);
});

}  // namespace
