// Missions of each game played through the headless runner with the player's
// own weapons (tests/game/flows/<script>.twscript): into the start point,
// start, wreck the objective group, the win panel. The first mission falls to
// the robot's stomps, the second to the aimed gun and missiles.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/EngineFixture.h"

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

std::vector<json> runScript(const Mission& m, int& code) {
  std::string dir = tw::test::makeTempDir();
  std::string script = std::string(TWINFORM_TEST_DATA) + "/../game/flows/" + m.script + ".twscript";
  std::string cmd =
      std::string("'") + TWINFORM_SIM_BIN + "' --data-dir '" + dir + "/data' --scene " + m.prefix +
      "GamePlay --frame-dt 0.02 --max-seconds 90 --script '" + script + "' 2>/dev/null";
  std::vector<json> lines;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[8192];
    std::string line;
    while (fgets(buf, sizeof buf, p)) {
      line += buf;
      if (!line.empty() && line.back() == '\n') {
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded()) lines.push_back(j);
        line.clear();
      }
    }
    int status = pclose(p);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return lines;
}

class MissionTest : public ::testing::TestWithParam<Mission> {};

TEST_P(MissionTest, IsWonWithThePlayersOwnWeapons) {
  const Mission& m = GetParam();
  int code = -1;
  auto lines = runScript(m, code);
  ASSERT_EQ(code, 0);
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
