#pragma once
// A game's main menu: the play button with its loading bar, the store pages
// and the flag that tells the level to show its story panel.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneLoadOperation.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"

namespace tw::game {

template <class V>
class MainMenuT : public Component {
 public:
  Ref<Transform> LoadingDailog;
  AssetRef<AudioClip> startBtnSound;
  Ref<Image> loadingSlider;
  static bool FromMenu;
  std::shared_ptr<SceneLoadOperation> asyncLevelLoad;

  void onStart() override;
  void onUpdate() override;
  void PlayButton();
  void MoreGamesButton();
  void RateUsButton();

  TW_REFLECT(MainMenuT, Component) {
    TW_FIELD(LoadingDailog);
    TW_FIELD(startBtnSound);
    TW_FIELD(loadingSlider);
    TW_STATIC(FromMenu);
    TW_OP(PlayButton);
    TW_OP(MoreGamesButton);
    TW_OP(RateUsButton);
  }

 private:
  Routine loadRoutine();
  Ref<AudioSource> myAudio;
};

}  // namespace tw::game
