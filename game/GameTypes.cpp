#include "game/GameTypes.h"

#include "engine/runtime/Engine.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/DragonWithBazooka.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/camera/CameraSmoothFollow.h"
#include "game/camera/RotateCam.h"
#include "game/camera/SmoothMouseLook.h"
#include "game/camera/TouchAim.h"
#include "game/combat/Barrels.h"
#include "game/combat/BulletScript.h"
#include "game/combat/CarDamage.h"
#include "game/combat/CarSound.h"
#include "game/combat/EnableExpolosion.h"
#include "game/combat/MissileMover.h"
#include "game/combat/MoverBullet.h"
#include "game/combat/ShakeObject.h"
#include "game/content/ContentTypes.h"
#include "game/core/Variant.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "game/level/CamStats.h"
#include "game/level/GameManager.h"
#include "game/level/StartMission.h"
#include "game/level/StartNextScene.h"
#include "game/level/TextMove.h"
#include "game/level/Timer.h"
#include "game/level/UIManager1.h"
#include "game/level/WorldEdge.h"
#include "game/menus/GunAttributes.h"
#include "game/menus/GunSelection.h"
#include "game/menus/MainMenu.h"
#include "game/player/DestroyPlayer.h"
#include "game/player/InputControl.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "game/player/RotateBody.h"
#include "game/player/SharkController.h"

namespace tw {

namespace game {

std::string resolveSceneName(std::string_view requested, std::string_view activeScene) {
  int g = gameOfScene(activeScene);
  std::string_view prefix = g == 1 ? Qen::kClassPrefix : Zyr::kClassPrefix;
  if (requested == "Main") return "AppMenu";
  if (requested == "MainMenu") return g == 0 ? "AppMenu" : std::string(prefix) + "MainMenu";
  if ((requested == "GamePlay" || requested == "FreeKillMode") && g != 0)
    return std::string(prefix) + std::string(requested);
  return std::string(requested);
}

namespace {
// Each gameplay class exists once per game, under the game's prefix.
template <class V>
void registerVariant() {
  auto name = [](const char* base) { return std::string(V::kClassPrefix) + base; };
  registerComponent<CamStatsT<V>>(name("CamStats"));
  registerComponent<TimerT<V>>(name("Timer"));
  registerComponent<GameManagerT<V>>(name("GameManager"));
  registerComponent<StartMissionT<V>>(name("StartMission"));
  registerComponent<UIManager1T<V>>(name("UIManager1"));
  registerComponent<WorldEdgeT<V>>(name("WorldEdge"));
  registerComponent<StartNextSceneT<V>>(name("StartNextScene"));
  registerComponent<TextMoveT<V>>(name("TextMove"));
  registerComponent<MainMenuT<V>>(name("MainMenu"));
  registerComponent<GunAttributesT<V>>(name("GunAttributes"));
  registerComponent<GunSelectionT<V>>(name("GunSelection"));
  registerComponent<PlayerControllerT<V>>(name("PlayerController"));
  registerComponent<PlaneControllerT<V>>(name("PlaneController"));
  registerComponent<BulletScriptT<V>>(name("BulletScript"));
  registerComponent<MissileMoverT<V>>(name("MissileMover"));
  registerComponent<MoverBulletT<V>>(name("MoverBullet"));
  registerComponent<CarDamageT<V>>(name("CarDamage"));
  registerComponent<BarrelsT<V>>(name("Barrels"));
  registerComponent<EnableExpolosionT<V>>(name("EnableExpolosion"));
  registerComponent<CarSoundT<V>>(name("CarSound"));
  registerComponent<ShakeObjectT<V>>(name("ShakeObject"));
  registerComponent<EnemyShooterT<V>>(name("EnemyShooter"));
  registerComponent<DragonAIT<V>>(name("DragonAI"));
  registerComponent<DragonHealthT<V>>(name("DragonHealth"));
  registerComponent<DragonWithBazookaT<V>>(name("DragonWithBazooka"));
  registerComponent<EnemySharkT<V>>(name("EnemyShark"));
  // Game two alone has civilians.
  if constexpr (!isGameOne<V>) registerComponent<CiviliansAIT<V>>(name("CiviliansAI"));
  registerComponent<SharkControllerT<V>>(name("SharkController"));
  registerComponent<RotateBodyT<V>>(name("RotateBody"));
  registerComponent<DestroyPlayerT<V>>(name("DestroyPlayer"));
  registerComponent<InputControlT<V>>(name("InputControl"));
  registerComponent<CameraSmoothFollowT<V>>(name("CameraSmoothFollow"));
  registerComponent<RotateCamT<V>>(name("RotateCam"));
  registerComponent<SmoothMouseLookT<V>>(name("SmoothMouseLook"));
  registerComponent<TouchAimT<V>>(name("TouchAim"));
}
}  // namespace

}  // namespace game

namespace {
void registerTypesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace game;
  TW_REGISTER(SendMsgAndroidUtil);
  TW_REGISTER(ReciveAndroidMsgUtil);
  registerContentTypes();
  registerVariant<Qen>();
  registerVariant<Zyr>();
}
}  // namespace

void registerGameTypes() {
  registerTypesOnce();
  if (!Engine::exists()) return;
  Engine& e = Engine::current();
  e.setSceneNameResolver([&e](std::string_view name) {
    return game::resolveSceneName(name, e.activeScene() ? e.activeScene()->name() : "");
  });
}

}  // namespace tw
