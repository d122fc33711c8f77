// Missions of each game played through the headless runner with the player's
// own weapons (tests/game/flows/<script>.twscript): into the start point,
// start, wreck the objective group, the win panel. The first mission falls to
// the robot's stomps, the second to the aimed gun and missiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/SimProcess.h"

namespace {

using json = nlohmann::json;

struct Mission {
  const char* prefix;
  const char* script;  // under tests/game/flows, without .twscript
  const char* win;     // the host text of the win panel
  int score;           // what the group's targets pay into the stored score
};

const Mission kMissions[] = {
    {"QEN_", "QEN_Mission", "OpenGameOver_1_Win", 300},
    {"ZYR_", "ZYR_Mission", "OpenGameOver_2_Win", 0},
    // three cars shot, the fuel barrels burst by a missile
    {"QEN_", "QEN_MissionGuns", "OpenGameOver_1_Win", 300},
    // two cars shot, the hostile shark struck by a missile
    {"ZYR_", "ZYR_MissionGuns", "OpenGameOver_2_Win", 300},
};

tw::test::SimRun runScript(const Mission& m) {
  std::string script = std::string(TWINFORM_TEST_DATA) + "/../game/flows/" + m.script + ".twscript";
  return tw::test::runSimFile(
      script, std::string("--scene ") + m.prefix + "GamePlay --frame-dt 0.02 --max-seconds 90");
}

class MissionTest : public ::testing::TestWithParam<Mission> {};

TEST_P(MissionTest, IsWonWithThePlayersOwnWeapons) {
  const Mission& m = GetParam();
  auto run = runScript(m);
  ASSERT_EQ(run.code, 0);
  const auto& lines = run.lines;
  std::string errors;
  bool won = false;
  std::vector<json> values;
  for (auto& l : lines) {
    std::string type = l.value("type", "");
    if (type == "error" || (type == "log" && l.value("level", "") == "error"))
      errors += l.dump() + "\n";
    if (type == "host" && l.value("text", "") == m.win) won = true;
    if (type == "value" && l.value("what", "") != "aim") values.push_back(l);
  }
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(won);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0]["value"], m.score);
  EXPECT_EQ(values[1]["value"], "300");  // the level's cash on the win panel
}

INSTANTIATE_TEST_SUITE_P(BothGames, MissionTest, ::testing::ValuesIn(kMissions),
                         [](const auto& info) { return std::string(info.param.script); });

}  // namespace
