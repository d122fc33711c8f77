#include "game/core/GameTypes.h"

#include "engine/core/Engine.h"
#include "game/core/Variant.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw {

namespace game {

// The active scene decides which game a general name belongs to. From a scene of game 1,
// "GamePlay" becomes the Qen prefix followed by "GamePlay"; when the active scene belongs to
// neither game (0), it stays "GamePlay" and "MainMenu" leads to "AppMenu". "Main" leads to
// "AppMenu" from everywhere.
std::string resolveSceneName(std::string_view requested, std::string_view activeScene) {
  int g = gameOfScene(activeScene);
  // Game 0 also gets the Zyr prefix here, so each use below has to rule out 0 first.
  std::string_view prefix = g == 1 ? Qen::kClassPrefix : Zyr::kClassPrefix;
  if (requested == "Main") return "AppMenu";
  if (requested == "MainMenu") return g == 0 ? "AppMenu" : std::string(prefix) + "MainMenu";
  if ((requested == "GamePlay" || requested == "FreeKillMode") && g != 0)
    return std::string(prefix) + std::string(requested);
  // Other names pass through unchanged, so a scene that already has its full name can be requested
  // directly.
  return std::string(requested);
}

}  // namespace game

namespace {
void registerTypesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace game;
  TW_REGISTER(SendMsgAndroidUtil);
  TW_REGISTER(ReciveAndroidMsgUtil);
}
}  // namespace

void registerGameTypes() {
  registerTypesOnce();
  // Types can be registered before an engine exists, but the resolver cannot be set then; a
  // further call once there is an engine installs it.
  if (!Engine::exists()) return;
  Engine& e = Engine::current();
  // The active scene is looked up on each request, not when the resolver is installed, so the
  // answer follows the player from one game to the other.
  e.setSceneNameResolver([&e](std::string_view name) {
    return game::resolveSceneName(name, e.activeScene() ? e.activeScene()->name() : "");
  });
}

}  // namespace tw
