#pragma once
// The panels of a play scene: coins, upgrades, story and help, pause, win
// and loss with the level's cash, level unlocking, offer dialogs and
// rewarded videos, and the ways out of the level.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneLoadOperation.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
class UIManager1T : public Component {
 public:
  // Neither constant depends on V, so a change here reaches both games.
  static constexpr int kUpgradePrice = 1200;
  static constexpr int kTopLevel = 3;

  Ref<Transform> LoadingDailog;
  Ref<Transform> pauseDailog;
  Ref<Transform> gameLoseDailog;
  Ref<Transform> gameWinDailog;
  Ref<Transform> helpDailog;
  Ref<Transform> storyDailog;
  Ref<Transform> moreTimeDailog;
  Ref<Transform> moreHealthDailog;
  Ref<GameObject> upgradeBtnHealth;
  Ref<GameObject> upgradeBtnShoot;
  AssetRef<AudioClip> gameWin;
  AssetRef<AudioClip> gameLose;
  std::vector<Ref<AudioSource>> stopAudios;
  Ref<Text> coinsText;
  std::vector<Ref<GameObject>> gunLevels;
  std::vector<Ref<GameObject>> healthLevels;
  AssetRef<AudioClip> buyUpgrade;
  AssetRef<AudioClip> notEnoughMoney;
  Ref<AudioSource> pauseAudio;
  Ref<GameObject> Dragon;
  Ref<Text> levelCash;
  Ref<GameObject> HealthBar;
  Ref<GameObject> timeBar;
  Ref<GameObject> player;
  std::shared_ptr<SceneLoadOperation> asyncLevelLoad;
  // Game one calls its not-enough popup NoCoin, game two notEnoughCash.
  Ref<GameObject> NoCoin;
  Ref<GameObject> notEnoughCash;
  // The loss panel's line on why the mission failed (the clock or the
  // player's death), and a short notice over the play screen (no video to
  // show). Both optional.
  Ref<Text> loseReason;
  Ref<Text> notice;

  static constexpr const char* kTimeUpText = "The clock ran out.";
  static constexpr const char* kDestroyedText = "Your machine was destroyed.";
  static constexpr const char* kNoVideoText = "No video can be shown here.";
  static constexpr float kNoticeSeconds = 2.5f;

  void onStart() override;
  // The coins text follows the stored score whenever it changes.
  void onUpdate() override;

  void GameOverUI(bool status);
  void RewardedVideoNo();
  void StoryOK();
  void HelpOK();
  void PauseGame();
  void ResumeGame();
  void RestartGame();
  void NextLevel();
  void UnlockNextLevel();
  void FreeKillRestart();
  void MainMenu1();
  void Main1();
  void Close(GameObject* obj);
  void gunUpgrade();
  void healthUpgrade();
  void SetGunLevels();
  void SetHealthLevels();
  void ShowTimePopUp();
  void ShowHealthPopUp();
  // Each offer is split into a request and a callback, for coins, time and health. The requests
  // return nothing, so a caller can't learn the outcome from the call itself.
  void ShowRewardedVideoForCoins();
  void ShowRewardedVideoForTime();
  void ShowRewardedVideoForHealth();
  void RewardedVideoCallBackForCoins();
  void RewardedVideoCallBackForTime();
  void RewardedVideoCallBackForHealth();

  // Hides the notice again (a delayed call).
  void HideNotice();

  // The level cash text for a current level, or null when the text stays.
  static const char* levelCashText(int level);

  TW_REFLECT(UIManager1T, Component) {
    TW_FIELD(LoadingDailog);
    TW_FIELD(pauseDailog);
    TW_FIELD(gameLoseDailog);
    TW_FIELD(gameWinDailog);
    TW_FIELD(helpDailog);
    TW_FIELD(storyDailog);
    TW_FIELD(moreTimeDailog);
    TW_FIELD(moreHealthDailog);
    TW_FIELD(upgradeBtnHealth);
    TW_FIELD(upgradeBtnShoot);
    TW_FIELD(gameWin);
    TW_FIELD(gameLose);
    TW_FIELD(stopAudios);
    TW_FIELD(coinsText);
    TW_FIELD(gunLevels);
    TW_FIELD(healthLevels);
    TW_FIELD(buyUpgrade);
    TW_FIELD(notEnoughMoney);
    TW_FIELD(pauseAudio);
    TW_FIELD(Dragon);
    TW_FIELD(levelCash);
    TW_FIELD(HealthBar);
    TW_FIELD(timeBar);
    TW_FIELD(player);
    TW_FIELD(loseReason);
    TW_FIELD(notice);
    if constexpr (isGameOne<V>) {
      TW_FIELD(NoCoin);
      TW_OP(Main1);
    } else {
      TW_FIELD(notEnoughCash);
      TW_OP(Close);
    }
    TW_OP(GameOverUI);
    TW_OP(RewardedVideoNo);
    TW_OP(StoryOK);
    TW_OP(HelpOK);
    TW_OP(PauseGame);
    TW_OP(ResumeGame);
    TW_OP(RestartGame);
    TW_OP(NextLevel);
    TW_OP(UnlockNextLevel);
    TW_OP(FreeKillRestart);
    TW_OP(MainMenu1);
    TW_OP(gunUpgrade);
    TW_OP(healthUpgrade);
    TW_OP(SetGunLevels);
    TW_OP(SetHealthLevels);
    TW_OP(ShowTimePopUp);
    TW_OP(ShowHealthPopUp);
    TW_OP(ShowRewardedVideoForCoins);
    TW_OP(ShowRewardedVideoForTime);
    TW_OP(ShowRewardedVideoForHealth);
    TW_OP(RewardedVideoCallBackForCoins);
    TW_OP(RewardedVideoCallBackForTime);
    TW_OP(RewardedVideoCallBackForHealth);
    TW_OP(HideNotice);
  }

 private:
  void click();
  void refreshCoins();
  void setLevels(std::string_view key, std::vector<Ref<GameObject>>& indicators,
                 Ref<GameObject>& upgradeButton);
  void upgrade(std::string_view key, bool isHealth);
  void leave(std::string_view hostMessage, bool home, Ref<Transform>* alsoHide, std::string scene);
  Routine loadRoutine(std::string scene);
  bool adsAvailable();
  // Where no video can be shown: the offers close, the game goes on at its
  // own speed, and the notice says why nothing came.
  void noVideo();

  Ref<AudioSource> myAudio;
  int shownScore_ = 0;
};

}  // namespace tw::game
