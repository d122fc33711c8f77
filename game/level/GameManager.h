#pragma once
// The mission director of a play scene: places the player, runs missions,
// the player's death and the end of the level.
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/level/Timer.h"

namespace tw::game {

// A declaration is enough for the Ref member below; GameManager.cpp includes the full type.
template <class V>
class UIManager1T;

template <class V>
class GameManagerT : public Component {
 public:
  Ref<Transform> spawnPoints;
  Ref<Transform> player;
  float playerHealth = 100;
  float totalHealth = 100;
  // Share of the full bar that the last hit took, not the health left.
  float barHealth = 0;
  Ref<Image> playerHealthSlider;
  Ref<Transform> mainCam;
  static Ref<GameManagerT> instance;
  std::vector<Ref<GameObject>> disableControlles;
  Ref<GameObject> missionDailog;
  Ref<Text> missionText;
  Ref<GameObject> missionStartPoints;
  TemplateRef blast;
  // Indexed by mission number; a mission counts as done once its group has no children.
  std::vector<Ref<GameObject>> objectives;
  std::vector<Ref<GameObject>> disableFireControlles;
  std::vector<Ref<GameObject>> disableShoot;
  Ref<AudioSource> source;
  AssetRef<AudioClip> tick;
  Ref<GameObject> Buttons;
  bool gameOver = false;
  Ref<TimerT<V>> TimerRef;
  Ref<UIManager1T<V>> UIRef;
  // Index into objectives; 0 is a real mission, not a mark for none.
  int currentMissionNumb = 0;

  void onCreate() override;
  void onStart() override;

  void ReducePlayerHealth(float damage);
  void updateSubObjective();
  void checkAfterWait();
  void ActiveMissionDailog(int missionObj, std::string missionDesc);
  void StartMission();
  void DeActiveMissionDailog();
  void ChangeCamTarget(GameObject* newTarget);
  void EnableAllControlles();
  void DisableAllControlles();
  void DisableFireControlles();
  void GameOver(bool status);
  // This and LoseDelay are run by name through callLater, so a rename must change those strings
  // and the TW_OP entries as well.
  void WinDelay() { GameOver(true); }
  void LoseDelay() { GameOver(false); }
  void EnableDelay();

  TW_REFLECT(GameManagerT, Component) {
    TW_FIELD(spawnPoints);
    TW_FIELD(player);
    TW_FIELD(playerHealth);
    TW_FIELD(totalHealth);
    TW_FIELD(barHealth);
    TW_FIELD(playerHealthSlider);
    TW_FIELD(mainCam);
    TW_STATIC(instance);
    TW_FIELD(disableControlles);
    TW_FIELD(missionDailog);
    TW_FIELD(missionText);
    TW_FIELD(missionStartPoints);
    TW_FIELD(blast);
    TW_FIELD(objectives);
    TW_FIELD(disableFireControlles);
    TW_FIELD(disableShoot);
    TW_FIELD(source);
    TW_FIELD(tick);
    TW_FIELD(Buttons);
    TW_FIELD(gameOver);
    TW_FIELD(TimerRef);
    TW_FIELD(UIRef);
    TW_FIELD(currentMissionNumb);
    TW_FIELD(deadOnce);
    TW_FIELD(callOnce);
    TW_OP(ReducePlayerHealth);
    TW_OP(updateSubObjective);
    TW_OP(checkAfterWait);
    TW_OP(StartMission);
    TW_OP(DeActiveMissionDailog);
    TW_OP(ChangeCamTarget);
    TW_OP(EnableAllControlles);
    TW_OP(DisableAllControlles);
    TW_OP(DisableFireControlles);
    TW_OP(GameOver);
    TW_OP(WinDelay);
    TW_OP(LoseDelay);
    TW_OP(EnableDelay);
  }

 private:
  void deathSequence();
  Routine typeDescription(std::string d);

  // True until the death sequence has begun.
  bool deadOnce = true;
  // True until GameOver has taken its first outcome.
  bool callOnce = true;
};

}  // namespace tw::game
