#pragma once
#include <string>
#include <string_view>

namespace tw {

// Registers every component type of the two games (once per process) and
// installs the game's scene-name rules on the current engine.
void registerGameTypes();

namespace game {
// "MainMenu", "GamePlay", "FreeKillMode" open the scene of the game that is
// active when the load is asked for ("MainMenu" outside a game opens the app
// menu); "Main" always opens "AppMenu". Other names stand as they are.
std::string resolveSceneName(std::string_view requested, std::string_view activeScene);
}  // namespace game

}  // namespace tw
