// The player's forms played end to end through the headless runner, for
// both games from one script: walk, shooting mode with an aimed stream and a
// missile, stomp, the shark with throttle and stick, and back to the robot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/SimProcess.h"

namespace {

using json = nlohmann::json;

using tw::test::SimRun;

SimRun runSim(std::string script, const std::string& prefix) {
  for (size_t at = script.find("{P}"); at != std::string::npos; at = script.find("{P}", at))
    script.replace(at, 3, prefix);
  std::string game = prefix.substr(0, 3);
  return tw::test::runSimScript(script, std::string("--content '") + TWINFORM_ASSETS_DIR +
                                            "/games' --scene TestPlayer_" + game);
}

// Gives six get lines in this order: grounded, position, eulerAngles, transforming, position,
// useGravity; then two enabled lines and one aim. A new get in the middle shifts the later
// indices. The waits follow the transformation times: 5.7 s outlasts the 5.5 s to the shark, and
// 7.2 s outlasts the return with its later gravity.
const char* kForms = R"(
wait 0.3
axis Vertical 1
wait 1
axis Vertical 0
get PlayerRig/Player CharacterLocomotion grounded
get PlayerRig/Player Transform position
click PlayerRig/PlayerControls/RobotControls/FireModeButton
wait 1.2
aim Buildings/Building1
wait 0.8
get PlayerRig/Player Transform eulerAngles
press FireBullets
wait 1
release FireBullets
press FireMissile
release FireMissile
wait 0.1
click PlayerRig/PlayerControls/RobotControls/FireModeButton
wait 0.2
click PlayerRig/PlayerControls/RobotControls/StompButton
wait 1.6
get PlayerRig/Player {P}PlayerController transforming
click PlayerRig/PlayerControls/RobotControls/PlaneButton
wait 5.7
enabled PlayerRig/Player {P}PlaneController
set PlayerRig/PlayerControls/PlaneControls/Throttle Slider value 1
axis Vertical -1
wait 1.5
axis Vertical 0
get PlayerRig/Player Transform position
until active PlayerRig/PlayerControls/PlaneControls/RobotButton 3
click PlayerRig/PlayerControls/PlaneControls/RobotButton
wait 7.2
enabled PlayerRig/Player {P}PlayerController
get PlayerRig/Player Rigidbody useGravity
quit
)";

class PlayerRunnerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerRunnerTest, WalksAimsShootsStompsFliesAndReturns) {
  SimRun r = runSim(kForms, GetParam());
  ASSERT_EQ(r.code, 0) << r.errors();
  EXPECT_EQ(r.errors(), "");
  auto gets = r.values("get");
  auto enabled = r.values("enabled");
  auto aims = r.values("aim");
  // The counts are asserted before the indexing below, so a missing line fails here and not as a
  // read past the end.
  ASSERT_EQ(gets.size(), 6u);
  ASSERT_EQ(enabled.size(), 2u);
  ASSERT_EQ(aims.size(), 1u);
  EXPECT_EQ(gets[0]["value"], true) << "on the ground";
  EXPECT_GT(gets[1]["value"][2].get<float>(), 1.5f) << "walked north";
  // Aimed at the building to the west-north-west, the robot turned to it.
  float yaw = gets[2]["value"][1].get<float>();
  EXPECT_GT(yaw, 260.0f);
  EXPECT_LT(yaw, 320.0f);
  EXPECT_EQ(gets[3]["value"], false) << "free again after the stomp";
  EXPECT_EQ(enabled[0]["value"], true) << "the shark form";
  EXPECT_GT(gets[4]["value"][1].get<float>(), 0.3f)
      << "the shark climbed (a back stick lifts the nose)";
  EXPECT_EQ(enabled[1]["value"], true) << "the robot form again";
  EXPECT_EQ(gets[5]["value"], true) << "with gravity";
  int stomps = 0;
  for (auto& l : r.lines) {
    if (l.value("type", "") == "anim" && l.value("param", "") == "Stomp") ++stomps;
  }
  EXPECT_EQ(stomps, 1);
}

INSTANTIATE_TEST_SUITE_P(BothGames, PlayerRunnerTest, ::testing::Values("QEN_", "ZYR_"),
                         [](const auto& info) { return std::string(info.param).substr(0, 3); });

}  // namespace
