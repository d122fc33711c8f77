#include "game/menus/MainMenu.h"

#include "engine/core/AppSettings.h"
#include "engine/math/Mathf.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::game {

// One flag per variant, outliving the menu object because it is static; onStart sets it and
// nothing here clears it.
template <class V>
bool MainMenuT<V>::FromMenu = false;

template <class V>
void MainMenuT<V>::onStart() {
  FromMenu = true;
  myAudio = gameObject().template getComponent<AudioSource>();
  engine().platform().setSleepTimeout(static_cast<int>(SleepTimeout::Never));
}

template <class V>
void MainMenuT<V>::onUpdate() {
  // Null until PlayButton has started a load, so the bar stays untouched before that.
  if (!asyncLevelLoad) return;
  if (Image* bar = loadingSlider.get()) {
    bar->setFillAmount(mathf::clamp01(asyncLevelLoad->progress()));
  } else {
    Log::info("Async not loaded!");
  }
}

template <class V>
void MainMenuT<V>::PlayButton() {
  sendOpenUI(std::string("StartGame") + std::string(V::kMessageSuffix));
  myAudio.with("MainMenu.myAudio.PlayOneShot",
               [this](AudioSource& a) { a.playOneShot(startBtnSound); });
  startRoutine(loadRoutine());
}

template <class V>
Routine MainMenuT<V>::loadRoutine() {
  // Kept in the member, not a local, because onUpdate reads its progress after this routine has
  // ended.
  asyncLevelLoad = engine().loadSceneAsync(V::kPlayScene);
  LoadingDailog.with("MainMenu.LoadingDailog.SetActive",
                     [](Transform& t) { t.gameObject().setActive(true); });
  co_await NextFrame{};
}

template <class V>
void MainMenuT<V>::MoreGamesButton() {
  myAudio.with("MainMenu.myAudio.Play", [](AudioSource& a) { a.play(); });
  engine().platform().openURL(engine().settings().get("store.moreGames"));
}

template <class V>
void MainMenuT<V>::RateUsButton() {
  myAudio.with("MainMenu.myAudio.Play", [](AudioSource& a) { a.play(); });
  engine().platform().openURL(
      engine().settings().get(isGameOne<V> ? "store.game1" : "store.game2"));
}

template class MainMenuT<Qen>;
template class MainMenuT<Zyr>;

}  // namespace tw::game
