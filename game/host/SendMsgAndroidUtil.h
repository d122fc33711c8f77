#pragma once
// The sender half of the host bridge: turns game events into short texts and
// passes each to the host object's `invoke`.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/platform/HostLayer.h"
#include "engine/scene/Component.h"

namespace tw::game {

class SendMsgAndroidUtil : public Component {
 public:
  static constexpr const char* JavaClassStr = "com.android.boot.faker.AndroidHelper";
  static constexpr const char* methodNameStr = "invoke";

  // The live sender, found and cached on first use; a lookup that finds the
  // cache empty also makes a new host object.
  static SendMsgAndroidUtil* Instance();
  static bool hasHostObject() { return javaObj != nullptr; }
  // Drops the static caches (a fresh app start in tests).
  static void resetStatics();

  void ClickOpenSettingBtn(bool isOpen) { send(isOpen ? "OpenSetting" : "CloseSetting"); }
  void ClickStartGameBtn() { send("StartGame"); }
  void ClickPauseBtn(bool isPause) { send(isPause ? "PauseGame" : "ContinueGame"); }
  void ClickContinueGameBtn() { send("ContinueGame"); }
  void ClickQuitCurrentGameBtn() { send("QuitCurrentGame"); }
  void GameOver() { send("GameOver"); }
  void ClickRestartGameBtn() { send("RestartGame"); }
  void ClickExitGameBtn() { send("ExitGame"); }
  void ClickReturnBtn() { send("ReturnBtn"); }
  void ClickHomeBtn() { send("HomeBtn"); }
  void ClickBgMusicBtn(bool isOpen) { send(isOpen ? "OpenBgMusic" : "CloseBgMusic"); }
  void ClickAudioBtn(bool isOpen) { send(isOpen ? "OpenAudio" : "CloseAudio"); }
  void ClickVibrateBtn(bool isOpen) { send(isOpen ? "OpenVibrate" : "CloseVibrate"); }
  void ClickRankBtn(bool isOpen) { send(isOpen ? "OpenRank" : "CloseRank"); }
  void ClickOpenSkinBtn(bool isOpen) { send(isOpen ? "OpenSelectSkin" : "CloseSelectSkin"); }
  void ClickSelectBtn(std::string btnName) { send("Click" + btnName); }
  void ClickConfirmBtn() { send("ConfirmBtn"); }
  void ClickCancleBtn() { send("CancleBtn"); }
  void ClickBuyBtn() { send("BuyBtn"); }
  void ClickStoreBtn() { send("StoreBtn"); }
  void ClickSkillUpBtn(std::string skillName) { send("SkillUp" + skillName); }
  void ClickUseSkillBtn() { send("UseSkillBtn"); }
  void ClickOpenUIBtn(std::string_view uiName, bool isOpen);
  void ClickWatchAdBtn(const std::string& adType, std::function<void()> act);
  void LoadScene(std::string scenceName) { send("Load" + scenceName); }

  // The reward action registered under a reward text, or null.
  const std::function<void()>* rewardAction(std::string_view rewardText) const;

  TW_REFLECT(SendMsgAndroidUtil, Component) {
    TW_STATIC(instance);
    TW_OP(ClickOpenSettingBtn);
    TW_OP(ClickStartGameBtn);
    TW_OP(ClickPauseBtn);
    TW_OP(ClickContinueGameBtn);
    TW_OP(ClickQuitCurrentGameBtn);
    TW_OP(GameOver);
    TW_OP(ClickRestartGameBtn);
    TW_OP(ClickExitGameBtn);
    TW_OP(ClickReturnBtn);
    TW_OP(ClickHomeBtn);
    TW_OP(ClickBgMusicBtn);
    TW_OP(ClickAudioBtn);
    TW_OP(ClickVibrateBtn);
    TW_OP(ClickRankBtn);
    TW_OP(ClickOpenSkinBtn);
    TW_OP(ClickSelectBtn);
    TW_OP(ClickConfirmBtn);
    TW_OP(ClickCancleBtn);
    TW_OP(ClickBuyBtn);
    TW_OP(ClickStoreBtn);
    TW_OP(ClickSkillUpBtn);
    TW_OP(ClickUseSkillBtn);
    TW_OP(ClickOpenUIBtn);
    TW_OP(ClickWatchAdBtn);
    TW_OP(LoadScene);
  }

 private:
  void send(std::string_view text);

  static Ref<SendMsgAndroidUtil> instance;
  static std::unique_ptr<HostObject> javaObj;
  std::unique_ptr<std::map<std::string, std::function<void()>, std::less<>>> actDict;
};

// Sends "Open"/"Close" + name through the live sender; with no live sender
// the send is skipped with one error line and the caller goes on.
void sendOpenUI(std::string_view uiName);
void sendHomeBtn();

}  // namespace tw::game
