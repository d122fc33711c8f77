#pragma once
// The variant profile: every name that differs between game one (prefix
// QEN_) and game two (prefix ZYR_). Components take the profile as a
// template parameter; a difference is written once, where it happens.
#include <string_view>

namespace tw::game {

struct Qen {
  static constexpr int kGame = 1;
  static constexpr std::string_view kClassPrefix = "QEN_";
  static constexpr std::string_view kMessageSuffix = "_1";
  static constexpr std::string_view kMainMenuScene = "QEN_MainMenu";
  static constexpr std::string_view kPlayScene = "QEN_GamePlay";
  static constexpr std::string_view kFreeKillScene = "FreeKillMode";
  static constexpr std::string_view kAppMenuScene = "Main";
  static constexpr std::string_view kContentName = "Qenmara";

  // Stored keys of this game.
  struct Keys {
    static constexpr std::string_view score = "QEN_score";
    static constexpr std::string_view gunLevel = "QEN_gunLevel";
    static constexpr std::string_view healthLevel = "QEN_healthLevel";
    static constexpr std::string_view currentLevel = "QEN_CurrentLevel";
    static constexpr std::string_view currentGun = "QEN_CurrentGun";
    static constexpr std::string_view gunPrefix = "QEN_Gun";  // followed by the gun's number
    static constexpr std::string_view start = "QEN_Start";
    static constexpr std::string_view showHelp = "QEN_showHelp";
  };
};

struct Zyr {
  static constexpr int kGame = 2;
  static constexpr std::string_view kClassPrefix = "ZYR_";
  static constexpr std::string_view kMessageSuffix = "_2";
  static constexpr std::string_view kMainMenuScene = "ZYR_MainMenu";
  static constexpr std::string_view kPlayScene = "ZYR_GamePlay";
  static constexpr std::string_view kFreeKillScene = "FreeKillMode";
  static constexpr std::string_view kAppMenuScene = "";  // game two has no way to the app menu
  static constexpr std::string_view kContentName = "Zyrvane";

  struct Keys {
    static constexpr std::string_view score = "score";
    static constexpr std::string_view gunLevel = "gunLevel";
    static constexpr std::string_view healthLevel = "healthLevel";
    static constexpr std::string_view currentLevel = "CurrentLevel";
    static constexpr std::string_view currentGun = "CurrentGun";
    static constexpr std::string_view gunPrefix = "Gun";
    static constexpr std::string_view start = "Start";
    static constexpr std::string_view showHelp = "showHelp";
  };
};

template <class V>
constexpr bool isGameOne = V::kGame == 1;

// Keys shared by both games and the app shell's own keys.
namespace keys {
inline constexpr std::string_view unlockLevels = "UnlockLevels";
inline constexpr std::string_view freeKill = "FreeKill";
inline constexpr std::string_view qenmara = "Qenmara";
inline constexpr std::string_view zyrvane = "Zyrvane";
inline constexpr std::string_view consentGiven = "IsFirstTime";
inline constexpr std::string_view loaderFirstTime = "IsFirsttime";
}  // namespace keys

// The game a scene belongs to, by its name's prefix: 1, 2, or 0 for the app shell.
int gameOfScene(std::string_view sceneName);

}  // namespace tw::game
