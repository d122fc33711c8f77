#include "game/level/UIManager1.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/platform/AdService.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/Image.h"
#include "game/core/Score.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "game/level/GameManager.h"
#include "game/menus/MainMenu.h"

namespace tw::game {

namespace {
// Shows or hides a panel of the scene; a missing one is named in one line.
template <class R>
void show(const R& ref, bool on, std::string_view field) {
  if (auto* p = ref.get()) {
    // Some panels are held as objects and others as components such as Transform; the type picks
    // the right call at compile time.
    if constexpr (std::is_same_v<std::decay_t<decltype(*p)>, GameObject>) {
      p->setActive(on);
    } else {
      p->gameObject().setActive(on);
    }
  } else {
    Log::error("missing reference: UIManager1." + std::string(field) + ".SetActive");
  }
}
std::string msg(std::string_view base, std::string_view suffix) {
  return std::string(base) + std::string(suffix);
}
void fillImageOf(GameObject* o) {
  if (!o) return;
  if (auto* img = o->getComponent<Image>()) img->setFillAmount(1);
}
}  // namespace

// The cash text of the win screen by stored level, for example "600" at level 5. Levels outside 0
// to 9 give null, and GameOverUI then leaves the text as it is.
template <class V>
const char* UIManager1T<V>::levelCashText(int level) {
  switch (level) {
    case 0:
      return "300";
    case 1:
    case 2:
    case 3:
      return "400";
    case 4:
      return "500";
    case 5:
    case 6:
      return "600";
    case 7:
      return "800";
    case 8:
      return "400";
    case 9:
      return "600";
    default:
      return nullptr;
  }
}

template <class V>
void UIManager1T<V>::onStart() {
  myAudio = gameObject().template getComponent<AudioSource>();
  refreshCoins();
  SetGunLevels();
  SetHealthLevels();
  // Clearing the flag here means that a reload of the play scene, as by RestartGame, does not open
  // the story again by itself.
  if (MainMenuT<V>::FromMenu) {
    MainMenuT<V>::FromMenu = false;
    show(storyDailog, true, "storyDailog");
    sendOpenUI(msg("storyDailog", V::kMessageSuffix));
  }
}

template <class V>
void UIManager1T<V>::refreshCoins() {
  shownScore_ = engine().prefs().getInt(V::Keys::score);
  coinsText.with("UIManager1.coinsText.text",
                 [this](Text& t) { t.text = std::to_string(shownScore_); });
}

template <class V>
void UIManager1T<V>::onUpdate() {
  // Kills, rewards and purchases all pay through the store; the text is only
  // rebuilt when the value moved.
  if (engine().prefs().getInt(V::Keys::score) != shownScore_ && coinsText.get()) refreshCoins();
}

template <class V>
void UIManager1T<V>::click() {
  if constexpr (isGameOne<V>) {
    // A failure here is caught and ignored.
    if (AudioSource* a = myAudio.get()) a->play();
  } else {
    myAudio.with("UIManager1.myAudio.Play", [](AudioSource& a) { a.play(); });
  }
}

// Turns on one indicator per level reached. Level 2 shows indicators 0 and 1 and keeps the button;
// at level 3 the step i == 2 hides it. The bound is at least 3 so that this step is reached even
// with fewer indicators.
template <class V>
void UIManager1T<V>::setLevels(std::string_view key, std::vector<Ref<GameObject>>& indicators,
                               Ref<GameObject>& upgradeButton) {
  // Steps past the indicators and the button change nothing; a huge stored
  // level must not stall the scene's start.
  const int shown = std::max(static_cast<int>(indicators.size()), 3);
  const int level = std::min(engine().prefs().getInt(key), shown);
  for (int i = 0; i < level; ++i) {
    if (i < static_cast<int>(indicators.size()))
      show(indicators[static_cast<size_t>(i)], true,
           key == V::Keys::gunLevel ? "gunLevels[]" : "healthLevels[]");
    if (i == 2)
      show(upgradeButton, false, key == V::Keys::gunLevel ? "upgradeBtnShoot" : "upgradeBtnHealth");
  }
}

template <class V>
void UIManager1T<V>::SetGunLevels() {
  setLevels(V::Keys::gunLevel, gunLevels, upgradeBtnShoot);
}

template <class V>
void UIManager1T<V>::SetHealthLevels() {
  setLevels(V::Keys::healthLevel, healthLevels, upgradeBtnHealth);
}

template <class V>
void UIManager1T<V>::StoryOK() {
  sendOpenUI(msg("StoryOK", V::kMessageSuffix));
  click();
  show(storyDailog, false, "storyDailog");
  show(helpDailog, true, "helpDailog");
}

template <class V>
void UIManager1T<V>::HelpOK() {
  sendOpenUI(msg("HelpOK", V::kMessageSuffix));
  click();
  show(helpDailog, false, "helpDailog");
  // Flushed right away, so the mark does not depend on a later save.
  engine().prefs().setInt(V::Keys::showHelp, 1);
  engine().prefs().flush();
}

template <class V>
void UIManager1T<V>::PauseGame() {
  // Game two calls the sender directly, so a missing sender leaves no error line here, unlike in
  // sendOpenUI.
  if constexpr (isGameOne<V>) {
    sendOpenUI(msg("PauseGame", V::kMessageSuffix));
  } else {
    // A failure while sending is caught and ignored.
    if (SendMsgAndroidUtil* s = SendMsgAndroidUtil::Instance())
      s->ClickOpenUIBtn(msg("PauseGame", V::kMessageSuffix), true);
  }
  // The score may have changed since the last refresh, for example by a host reward.
  refreshCoins();
  pauseAudio.with("UIManager1.pauseAudio.Play", [](AudioSource& a) { a.play(); });
  click();
  engine().time().setTimeScale(0.001f);
  for (auto& s : stopAudios)
    s.with("UIManager1.stopAudios[].enabled", [](AudioSource& a) { a.setEnabled(false); });
  show(pauseDailog, true, "pauseDailog");
}

template <class V>
void UIManager1T<V>::ResumeGame() {
  sendOpenUI(msg("ResumeGame", V::kMessageSuffix));
  click();
  engine().time().setTimeScale(1);
  for (auto& s : stopAudios)
    s.with("UIManager1.stopAudios[].enabled", [](AudioSource& a) { a.setEnabled(true); });
  GameObject* dragon = Dragon.get();
  if (dragon && dragon->activeInHierarchy() && stopAudios.size() > 3) {
    stopAudios[3].with("UIManager1.stopAudios[3].Play", [](AudioSource& a) { a.play(); });
  }
  show(pauseDailog, false, "pauseDailog");
}

// The common way out of the scene. The host message is sent only if it is not empty, and alsoHide
// may be null. Time goes back to 1 because pausing and the end screens slow or stop it, and the
// loading panel goes up before the load begins.
template <class V>
void UIManager1T<V>::leave(std::string_view hostMessage, bool home, Ref<Transform>* alsoHide,
                           std::string scene) {
  if (!hostMessage.empty()) sendOpenUI(hostMessage);
  if (home) sendHomeBtn();
  click();
  engine().time().setTimeScale(1);
  if (alsoHide) show(*alsoHide, false, "dialog");
  show(LoadingDailog, true, "LoadingDailog");
  startRoutine(loadRoutine(std::move(scene)));
}

// Takes the name by value, so the coroutine keeps its own copy after the caller has returned. With
// no load operation the routine ends at once.
template <class V>
Routine UIManager1T<V>::loadRoutine(std::string scene) {
  asyncLevelLoad = engine().loadSceneAsync(scene);
  if (asyncLevelLoad) co_await WaitUntilDone{asyncLevelLoad.get()};
}

template <class V>
void UIManager1T<V>::RestartGame() {
  leave(msg("RestartGame", V::kMessageSuffix), false, &pauseDailog, std::string(V::kPlayScene));
}

template <class V>
void UIManager1T<V>::NextLevel() {
  SettingsStore& prefs = engine().prefs();
  // Raised before the load, since the next level uses the same scene name and only this stored
  // number changes.
  prefs.setInt(V::Keys::currentLevel, saturatingAdd(prefs.getInt(V::Keys::currentLevel), 1));
  leave("", false, &gameWinDailog, std::string(V::kPlayScene));
}

template <class V>
void UIManager1T<V>::FreeKillRestart() {
  leave("", false, &pauseDailog, std::string(V::kFreeKillScene));
}

template <class V>
void UIManager1T<V>::MainMenu1() {
  leave("", true, &pauseDailog, std::string(V::kMainMenuScene));
}

template <class V>
void UIManager1T<V>::Main1() {
  if constexpr (isGameOne<V>) leave("", true, nullptr, std::string(V::kAppMenuScene));
}

template <class V>
void UIManager1T<V>::Close(GameObject* obj) {
  if (obj) obj->setActive(false);
}

// Progress moves on only when the newest open level is the current one: with UnlockLevels at 3,
// level 3 raises it to 4, while a replay of level 1 changes nothing. From level 8 on, FreeKill is
// set instead.
template <class V>
void UIManager1T<V>::UnlockNextLevel() {
  SettingsStore& prefs = engine().prefs();
  int current = prefs.getInt(V::Keys::currentLevel);
  if (current > 7) {
    prefs.setInt(keys::freeKill, 1);
  } else if (prefs.getInt(keys::unlockLevels) == current) {
    prefs.setInt(keys::unlockLevels, saturatingAdd(current, 1));
  }
}

// Buys one step of the gun or health level. A level of 3 or more returns before anything is
// charged, so purchases stop at 3. Score and level are both written before the flush, which saves
// them together.
template <class V>
void UIManager1T<V>::upgrade(std::string_view key, bool isHealth) {
  SettingsStore& prefs = engine().prefs();
  if (prefs.getInt(V::Keys::score) >= kUpgradePrice) {
    if (prefs.getInt(key) > 2) return;
    addToStoredScore(prefs, V::Keys::score, -kUpgradePrice);
    refreshCoins();
    prefs.setInt(key, prefs.getInt(key) + 1);
    prefs.flush();
    if (isHealth) {
      SetHealthLevels();
    } else {
      SetGunLevels();
    }
    myAudio.with("UIManager1.myAudio.PlayOneShot",
                 [this](AudioSource& a) { a.playOneShot(buyUpgrade); });
    return;
  }
  // With too few coins game one plays a sound and adds the NoCoin panel for health alone, while
  // game two opens notEnoughCash for both upgrades.
  if constexpr (isGameOne<V>) {
    myAudio.with("UIManager1.myAudio.PlayOneShot",
                 [this](AudioSource& a) { a.playOneShot(notEnoughMoney); });
    if (isHealth) show(NoCoin, true, "NoCoin");
  } else {
    show(notEnoughCash, true, "notEnoughCash");
    myAudio.with("UIManager1.myAudio.PlayOneShot",
                 [this](AudioSource& a) { a.playOneShot(notEnoughMoney); });
  }
}

template <class V>
void UIManager1T<V>::gunUpgrade() {
  upgrade(V::Keys::gunLevel, false);
}

template <class V>
void UIManager1T<V>::healthUpgrade() {
  upgrade(V::Keys::healthLevel, true);
}

template <class V>
void UIManager1T<V>::GameOverUI(bool status) {
  engine().time().setTimeScale(0);
  if (status) {
    sendOpenUI(msg("GameOver", V::kMessageSuffix) + "_Win");
    if (const char* cash = levelCashText(engine().prefs().getInt(V::Keys::currentLevel)))
      levelCash.with("UIManager1.levelCash.text", [cash](Text& t) { t.text = cash; });
    show(gameWinDailog, true, "gameWinDailog");
    myAudio.with("UIManager1.myAudio.PlayOneShot",
                 [this](AudioSource& a) { a.playOneShot(gameWin); });
  } else {
    sendOpenUI(msg("GameOver", V::kMessageSuffix) + "_Lose");
    // The clock's own game over leaves it run out; a death leaves time on it.
    bool timeUp = false;
    if (GameManagerT<V>* gm = GameManagerT<V>::instance.get())
      if (TimerT<V>* clock = gm->TimerRef.get()) timeUp = clock->timeLeft < 0;
    if (Text* reason = loseReason.get()) reason->text = timeUp ? kTimeUpText : kDestroyedText;
    show(gameLoseDailog, true, "gameLoseDailog");
    myAudio.with("UIManager1.myAudio.PlayOneShot",
                 [this](AudioSource& a) { a.playOneShot(gameLose); });
  }
  for (auto& s : stopAudios)
    s.with("UIManager1.stopAudios[].mute", [](AudioSource& a) { a.mute = true; });
  if (!stopAudios.empty())
    stopAudios[0].with("UIManager1.stopAudios[0].mute", [](AudioSource& a) { a.mute = false; });
}

template <class V>
void UIManager1T<V>::ShowTimePopUp() {
  engine().time().setTimeScale(0.01f);
  show(moreTimeDailog, true, "moreTimeDailog");
}

template <class V>
void UIManager1T<V>::ShowHealthPopUp() {
  engine().time().setTimeScale(0.01f);
  show(moreHealthDailog, true, "moreHealthDailog");
}

// Closes either offer and restores time. In game one the director calls this on every hit and the
// clock on each frame it runs, so whatever is added here runs that often.
template <class V>
void UIManager1T<V>::RewardedVideoNo() {
  engine().time().setTimeScale(1);
  show(moreTimeDailog, false, "moreTimeDailog");
  show(moreHealthDailog, false, "moreHealthDailog");
}

template <class V>
bool UIManager1T<V>::adsAvailable() {
  RuntimePlatform p = engine().platform().platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhone;
}

template <class V>
void UIManager1T<V>::noVideo() {
  Log::info("rewarded video: none can be shown on this platform");
  show(moreTimeDailog, false, "moreTimeDailog");
  show(moreHealthDailog, false, "moreHealthDailog");
  engine().time().setTimeScale(1);
  if (Text* n = notice.get()) {
    n->text = kNoVideoText;
    n->gameObject().setActive(true);
    cancelCalls("HideNotice");
    callLater("HideNotice", kNoticeSeconds);
  }
}

template <class V>
void UIManager1T<V>::HideNotice() {
  if (Text* n = notice.get()) n->gameObject().setActive(false);
}

template <class V>
void UIManager1T<V>::ShowRewardedVideoForCoins() {
  // Only game one pays coins for a video.
  if (!isGameOne<V> || !adsAvailable()) return noVideo();
  AdService::instance().showRewardedVideo(6);
  AdService::instance().addRewardedVideoCompleted(this, "RewardedVideoCallBackForCoins",
                                                  [ref = Ref<UIManager1T>(this)] {
                                                    if (auto* ui = ref.get())
                                                      ui->RewardedVideoCallBackForCoins();
                                                  });
}

template <class V>
void UIManager1T<V>::RewardedVideoCallBackForCoins() {
  SettingsStore& prefs = engine().prefs();
  addToStoredScore(prefs, V::Keys::score, 100);
  prefs.flush();
  refreshCoins();
  // Removed under the same owner and name as registered; left in place, it could pay 100 coins
  // again for a later video.
  AdService::instance().removeRewardedVideoCompleted(this, "RewardedVideoCallBackForCoins");
}

template <class V>
void UIManager1T<V>::ShowRewardedVideoForTime() {
  // Only game two gives time for a video.
  if (isGameOne<V> || !adsAvailable()) return noVideo();
  AdService::instance().showRewardedVideo(5);
  AdService::instance().addRewardedVideoCompleted(this, "RewardedVideoCallBackForTime",
                                                  [ref = Ref<UIManager1T>(this)] {
                                                    if (auto* ui = ref.get())
                                                      ui->RewardedVideoCallBackForTime();
                                                  });
  show(moreTimeDailog, false, "moreTimeDailog");
  engine().time().setTimeScale(1);
}

template <class V>
void UIManager1T<V>::RewardedVideoCallBackForTime() {
  if (GameManagerT<V>* gm = GameManagerT<V>::instance.get()) {
    if (TimerT<V>* clock = gm->TimerRef.get()) {
      // The total shrinks along with the time left: 60 / 60 is a full bar, while 60 of the old 300
      // would show 0.2.
      clock->setTotalTime(60);
      clock->timeLeft = 60;
      clock->stop = false;
    }
  }
  fillImageOf(timeBar.get());
  AdService::instance().removeRewardedVideoCompleted(this, "RewardedVideoCallBackForTime");
}

template <class V>
void UIManager1T<V>::ShowRewardedVideoForHealth() {
  // Game two closes the offer at full speed (no video gives health); game one
  // has no health video at all.
  if (isGameOne<V> || !adsAvailable()) return noVideo();
  show(moreHealthDailog, false, "moreHealthDailog");
  engine().time().setTimeScale(1);
}

template <class V>
void UIManager1T<V>::RewardedVideoCallBackForHealth() {
  fillImageOf(HealthBar.get());
  if (GameManagerT<V>* gm = GameManagerT<V>::instance.get()) gm->playerHealth = 50;
  AdService::instance().removeRewardedVideoCompleted(this, "RewardedVideoCallBackForHealth");
  if (GameObject* p = player.get())
    if (auto* anim = p->getComponent<Animator>()) anim->setTrigger("Reborn");
  show(gameLoseDailog, false, "gameLoseDailog");
}

// Other files can link only the versions instantiated here; a further profile needs its own line.
template class UIManager1T<Qen>;
template class UIManager1T<Zyr>;

}  // namespace tw::game
