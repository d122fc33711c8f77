#include "game/content/MM.h"

#include "engine/core/AppSettings.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::game {

void MM::onStart() {
  myAudio = gameObject().getComponent<AudioSource>();
  sendOpenUI("Selectlevel");
}

void MM::PlaySound() {
  myAudio.with("MM.myAudio.Play", [](AudioSource& a) { a.play(); });
}

void MM::MoreGames() {
  PlaySound();
  engine().platform().openURL(engine().settings().get("store.moreGames"));
}

void MM::RateUs() {
  PlaySound();
  engine().platform().openURL(engine().settings().get("store.app"));
}

}  // namespace tw::game
